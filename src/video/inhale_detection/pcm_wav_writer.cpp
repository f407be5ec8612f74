/*
 * Writes samples as a WAV file with a fixed 44-byte header in front. write_pcm_wav builds the
 * header first, which is also the check of the sample count, then opens the file as the target
 * asks and passes both to write_wav_body. The body gathers samples into blocks, so that there is
 * one write per block and not one per sample.
 */
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "video/inhale_detection/pcm_wav.h"

namespace zuvo {
namespace {

constexpr std::string_view kWavCountOutOfRange = "out of range integral type conversion attempted";
constexpr std::size_t kWavMaxSampleCount = std::size_t{1} << 31;
// Samples go out in blocks of this many bytes.
constexpr std::size_t kWavWriteBlockBytes = 65536;

void put_wav_le16(unsigned char* at, std::uint16_t value) {
  at[0] = static_cast<unsigned char>(value & 0xff);
  at[1] = static_cast<unsigned char>(value >> 8);
}

void put_wav_le32(unsigned char* at, std::uint32_t value) {
  put_wav_le16(at, static_cast<std::uint16_t>(value & 0xffff));
  put_wav_le16(at + 2, static_cast<std::uint16_t>(value >> 16));
}

Status write_wav_bytes(int fd, const unsigned char* bytes, std::size_t count) {
  return platform::write_all(fd, std::string_view(reinterpret_cast<const char*>(bytes), count));
}

Status write_wav_body(int fd, const std::array<unsigned char, kPcmWavHeaderBytes>& header,
                      std::span<const std::int16_t> samples) {
  if (auto wrote = write_wav_bytes(fd, header.data(), header.size()); !wrote.ok()) return wrote;
  std::vector<unsigned char> block;
  block.reserve(kWavWriteBlockBytes);
  for (const std::int16_t sample : samples) {
    block.resize(block.size() + 2);
    // The cast keeps the two's complement bits: -2 becomes 0xfffe and is stored as fe ff.
    put_wav_le16(block.data() + block.size() - 2, static_cast<std::uint16_t>(sample));
    // Samples add two bytes each and the block size is even, so equality is always met, after
    // 32768 samples.
    if (block.size() == kWavWriteBlockBytes) {
      if (auto wrote = write_wav_bytes(fd, block.data(), block.size()); !wrote.ok()) return wrote;
      block.clear();
    }
  }
  // The remainder, which is empty when there are no samples or they filled the last block exactly.
  return write_wav_bytes(fd, block.data(), block.size());
}

}  // namespace

Result<std::array<unsigned char, kPcmWavHeaderBytes>> pcm_wav_header(std::size_t sample_count) {
  // 36 + 2n must fit too: counts just under 2^31 would wrap the RIFF size.
  constexpr std::size_t kLargestFitting = (std::numeric_limits<std::uint32_t>::max() - 36) / 2;
  // The largest count that fits is 2147483629. One more gives 4294967260 data bytes, and adding 36
  // makes exactly 2^32, which would be stored as 0.
  if (sample_count >= kWavMaxSampleCount || sample_count > kLargestFitting) {
    return Error(std::string(kWavCountOutOfRange), ErrorKind::invalid_input);
  }
  const auto data_bytes = static_cast<std::uint32_t>(sample_count * 2);
  std::array<unsigned char, kPcmWavHeaderBytes> header{};
  std::memcpy(header.data(), "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: the other 36 of the header plus the data, so
  // 38 for one sample.
  put_wav_le32(header.data() + 4, 36 + data_bytes);
  std::memcpy(header.data() + 8, "WAVEfmt ", 8);
  put_wav_le32(header.data() + 16, 16);
  put_wav_le16(header.data() + 20, 1);
  put_wav_le16(header.data() + 22, 1);
  put_wav_le32(header.data() + 24, kSpeechSampleRate);
  // Bytes per second, at two bytes for each mono sample: 32000.
  put_wav_le32(header.data() + 28, kSpeechSampleRate * 2);
  put_wav_le16(header.data() + 32, 2);
  put_wav_le16(header.data() + 34, 16);
  std::memcpy(header.data() + 36, "data", 4);
  put_wav_le32(header.data() + 40, data_bytes);
  return header;
}

Status write_pcm_wav(const std::filesystem::path& path, std::span<const std::int16_t> samples, PcmWavTarget target) {
  // Done before opening, so a refused count does not truncate an existing scratch file.
  auto header = pcm_wav_header(samples.size());
  if (!header.ok()) return std::move(header).error();
  auto opened = target == PcmWavTarget::new_artifact ? platform::create_exclusive(path, 0666)
                                                     : platform::create_or_truncate(path, 0666);
  if (!opened.ok()) return std::move(opened).error();
  platform::Fd file = std::move(opened).value();
  auto wrote = write_wav_body(file.get(), *header, samples);
  file.reset();
  // An artifact is this call's own file from its creation: a failed one does not stay.
  if (!wrote.ok() && target == PcmWavTarget::new_artifact) (void)platform::remove_file(path);
  // The write's own error is returned, even if the removal failed too.
  return wrote;
}

}  // namespace zuvo
