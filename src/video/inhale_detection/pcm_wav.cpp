/*
 * Loads the samples of a small, strict subset of WAV by walking the file's chunks in order.
 * read_pcm_wav checks the 12-byte RIFF start, then reads chunk headers one by one: a format chunk
 * sets whether the data would be accepted, the first data chunk ends the walk through read_data,
 * and other chunks are skipped. Every read and skip goes through one BufferedFile, whose buffer
 * and descriptor position must move together, so nothing else may read from or seek that
 * descriptor. The first failure ends the call, and no partial samples are returned.
 */
#include "video/inhale_detection/pcm_wav.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/files.h"

namespace zuvo {
namespace {

constexpr std::string_view kNotRiffWave = "inhale analysis requires generated RIFF PCM WAV";
constexpr std::string_view kBadFormatChunk = "invalid PCM format chunk";
constexpr std::string_view kUnsupportedFormat = "inhale analysis expects mono 16 kHz signed 16-bit PCM";
// The data is taken in blocks of this many bytes.
constexpr std::size_t kDataBlockBytes = 640;

std::uint16_t u16_at(const unsigned char* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t u32_at(const unsigned char* bytes) {
  // Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 as a plain
  // int would run into the sign bit.
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// Exact reads and forward skips over one file, through a buffer of its own.
class BufferedFile {
 public:
  explicit BufferedFile(platform::Fd fd) : fd_(std::move(fd)) {}

  Status read_exact(unsigned char* out, std::size_t count) {
    while (count > 0) {
      if (begin_ == end_) {
        auto filled = fill();
        if (!filled.ok()) return std::move(filled).error();
        // A read of zero bytes is the end of the file, so a header or chunk cut short is an error.
        if (filled.value() == 0) return Error("unexpected end of file", ErrorKind::other);
      }
      const std::size_t taken = std::min(count, end_ - begin_);
      std::memcpy(out, buffer_.data() + begin_, taken);
      begin_ += taken;
      out += taken;
      count -= taken;
    }
    return {};
  }

  // What the buffer holds is passed over first, then the file position moves on.
  Status skip(std::uint64_t count) {
    // The descriptor already stands past everything buffered, so only the rest may be sought:
    // skipping 100 bytes with 30 buffered seeks 70.
    const std::size_t buffered = static_cast<std::size_t>(std::min<std::uint64_t>(count, end_ - begin_));
    begin_ += buffered;
    count -= buffered;
    if (count == 0) return {};
    // A seek beyond the end of a regular file succeeds; the next read_exact then reports the end.
    if (::lseek(fd_.get(), static_cast<off_t>(count), SEEK_CUR) < 0) return Error::from_errno(errno);
    return {};
  }

 private:
  // Overwrites the buffer from its start, so it may be called only once begin_ has reached end_.
  Result<std::size_t> fill() {
    auto read = platform::read_some(fd_.get(), buffer_.data(), buffer_.size());
    if (!read.ok()) return std::move(read).error();
    begin_ = 0;
    end_ = read.value();
    return end_;
  }

  platform::Fd fd_;
  std::array<unsigned char, 65536> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

Result<std::vector<std::int16_t>> read_data(BufferedFile& file, std::uint32_t size) {
  // Grows as the blocks arrive: the header's size is not trusted for an allocation.
  std::vector<std::int16_t> samples;
  std::array<unsigned char, kDataBlockBytes> block{};
  std::uint32_t left = size;
  while (left > 0) {
    const std::size_t count = std::min<std::size_t>(left, block.size());
    if (auto read = file.read_exact(block.data(), count); !read.ok()) return std::move(read).error();
    // The caller refuses odd sizes and the block size is even, so no sample is split between
    // blocks: 1000 bytes come as 640 and 360, giving 320 and 180 samples.
    for (std::size_t i = 0; i + 1 < count; i += 2) {
      samples.push_back(static_cast<std::int16_t>(u16_at(block.data() + i)));
    }
    left -= static_cast<std::uint32_t>(count);
  }
  return samples;
}

}  // namespace

Result<std::vector<std::int16_t>> read_pcm_wav(const std::filesystem::path& path) {
  auto opened = platform::open_read_only(path);
  if (!opened.ok()) return std::move(opened).error();
  BufferedFile file(std::move(opened).value());

  std::array<unsigned char, 12> riff{};
  if (auto read = file.read_exact(riff.data(), riff.size()); !read.ok()) return std::move(read).error();
  if (std::memcmp(riff.data(), "RIFF", 4) != 0 || std::memcmp(riff.data() + 8, "WAVE", 4) != 0) {
    return Error(std::string(kNotRiffWave), ErrorKind::invalid_input);
  }

  bool acceptable_format = false;
  // Without a data chunk the loop ends when the next header read meets the end of the file.
  for (;;) {
    std::array<unsigned char, 8> header{};
    if (auto read = file.read_exact(header.data(), header.size()); !read.ok()) return std::move(read).error();
    const std::string_view id(reinterpret_cast<const char*>(header.data()), 4);
    const std::uint32_t size = u32_at(header.data() + 4);
    const std::uint64_t pad = size % 2;
    if (id == "fmt ") {
      // Also keeps the subtraction of 16 below from wrapping.
      if (size < 16) return Error(std::string(kBadFormatChunk), ErrorKind::invalid_input);
      std::array<unsigned char, 16> format{};
      if (auto read = file.read_exact(format.data(), format.size()); !read.ok()) return std::move(read).error();
      // Each format chunk decides anew; byte rate and block alignment are not looked at.
      acceptable_format = u16_at(format.data()) == 1 && u16_at(format.data() + 2) == 1 &&
                          u32_at(format.data() + 4) == kSpeechSampleRate && u16_at(format.data() + 14) == 16;
      if (auto skipped = file.skip(std::uint64_t{size} - 16 + pad); !skipped.ok()) return std::move(skipped).error();
    } else if (id == "data") {
      if (!acceptable_format || size % 2 != 0) return Error(std::string(kUnsupportedFormat), ErrorKind::invalid_input);
      return read_data(file, size);
    } else {
      // Added in 64 bits: a size of 0xffffffff plus its pad byte would be 0 in 32 bits.
      if (auto skipped = file.skip(std::uint64_t{size} + pad); !skipped.ok()) return std::move(skipped).error();
    }
  }
}

}  // namespace zuvo
