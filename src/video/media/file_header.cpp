/*
 * Reads an image's size or a WAV file's sound layout from the first bytes of the file, without
 * decoding anything. The functions that take a path fetch those bytes and hand them to the ones
 * that take bytes, which do no I/O. The byte-order helpers check no bounds, so each parser makes
 * sure the bytes exist before it reads a field. Bytes that do not parse end as an unreadable_media
 * error, while a failure to open or read the file is passed on as it is.
 */
#include "video/media/file_header.h"

#include <array>
#include <cstdint>
#include <optional>

#include "platform/files.h"

namespace zuvo {
namespace {

// What a parser looks for must lie within these bytes, since nothing after them is read.
constexpr std::size_t kHeaderBytes = 65536;
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

struct ImageSize {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

// The first byte is the most significant: 0x07 0x80 gives 1920. `count` may be at most 4. The cast
// keeps bytes above 0x7F from turning negative where char is signed.
std::uint32_t big_endian(std::string_view bytes, std::size_t at, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Walks from the last byte down, so the first ends up lowest: 0x44 0xAC gives 44100.
std::uint32_t little_endian(std::string_view bytes, std::size_t at, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = count; i > 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i - 1]);
  return value;
}

Result<std::string> read_file_start(const std::filesystem::path& file) {
  platform::Fd fd = ZUVO_TRY(platform::open_read_only(file));
  std::string bytes(kHeaderBytes, '\0');
  std::size_t filled = 0;
  // One read may return less than was asked for, so reading goes on until the buffer is full or a
  // read gives 0 at the end of the file.
  while (filled < bytes.size()) {
    const std::size_t got = ZUVO_TRY(platform::read_some(fd.get(), bytes.data() + filled, bytes.size() - filled));
    if (got == 0) break;
    filled += got;
  }
  bytes.resize(filled);
  return bytes;
}

// WAVE_FORMAT_PCM, and WAVE_FORMAT_EXTENSIBLE, which FFmpeg writes for 24-bit sound.
constexpr std::uint32_t kPcmFormat = 1;
constexpr std::uint32_t kExtensibleFormat = 0xFFFE;

// IHDR comes first: its length, its name, then width and height.
std::optional<ImageSize> png_size(std::string_view bytes) {
  // After the 8 signature bytes come a 4-byte length, the name at 12, the width at 16 and the
  // height at 20, hence at least 24 bytes.
  if (!bytes.starts_with(kPngSignature) || bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") return std::nullopt;
  return ImageSize{big_endian(bytes, 16, 4), big_endian(bytes, 20, 4)};
}

// The markers up to the first start of frame (SOF0..SOF15, save DHT, JPG and DAC, which
// share the range), which holds height and width.
std::optional<ImageSize> jpeg_size(std::string_view bytes) {
  if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xD8) {
    return std::nullopt;
  }
  std::size_t at = 2;
  while (at + 4 <= bytes.size()) {
    if (static_cast<unsigned char>(bytes[at]) != 0xFF) return std::nullopt;
    const auto marker = static_cast<unsigned char>(bytes[at + 1]);
    if (marker == 0xFF) {  // fill byte
      // Moves one byte only, so that the last 0xFF of a run is paired with the marker code after
      // it.
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length
      at += 2;
      continue;
    }
    // The length counts its own two bytes but not the marker's: a length of 16 moves `at` by 18.
    // Anything below 2 is malformed.
    const std::size_t length = big_endian(bytes, at + 2, 2);
    if (length < 2) return std::nullopt;
    const bool start_of_frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (start_of_frame) {
      // Marker, length and one precision byte take 5 bytes, then height and width take two each.
      if (at + 9 > bytes.size()) return std::nullopt;
      return ImageSize{big_endian(bytes, at + 7, 2), big_endian(bytes, at + 5, 2)};
    }
    at += 2 + length;
  }
  return std::nullopt;
}

}  // namespace

Result<MediaInfo> image_info_from_header(std::string display, std::string_view bytes) {
  std::optional<ImageSize> size;
  std::string codec;
  if ((size = png_size(bytes))) {
    codec = "png";
  } else if ((size = jpeg_size(bytes))) {
    codec = "mjpeg";
  }
  // A zero side is refused as well, so a returned MediaInfo has both sides above zero.
  if (!size || size->width == 0 || size->height == 0) {
    return Error(display + " is not a JPEG or PNG image", ErrorKind::unreadable_media);
  }
  MediaInfo info;
  info.path = std::move(display);
  info.has_video = true;
  info.width = U64{size->width};
  info.height = U64{size->height};
  info.video_codec = std::move(codec);
  return info;
}

Result<MediaInfo> read_image_header(std::string display, const std::filesystem::path& file) {
  const std::string bytes = ZUVO_TRY(read_file_start(file));
  return image_info_from_header(std::move(display), bytes);
}

Result<MediaInfo> wav_info_from_header(std::string display, std::string_view bytes) {
  Error not_wav(display + " is not a PCM WAV file", ErrorKind::unreadable_media);
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") return not_wav;
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    // Chunks before "fmt " are stepped over by their size: one with 25 bytes of content takes 8 +
    // 25 + 1 = 34.
    const std::string_view name = bytes.substr(at, 4);
    const std::size_t size = little_endian(bytes, at + 4, 4);
    if (name == "fmt ") {
      // The fields read below end 16 bytes into the content, which starts 8 bytes after `at`.
      if (size < 16 || at + 24 > bytes.size()) return not_wav;
      const std::uint32_t format = little_endian(bytes, at + 8, 2);
      const std::uint32_t channels = little_endian(bytes, at + 10, 2);
      const std::uint32_t sample_rate = little_endian(bytes, at + 12, 4);
      const std::uint32_t bits = little_endian(bytes, at + 22, 2);
      if ((format != kPcmFormat && format != kExtensibleFormat) || channels == 0 || sample_rate == 0 || bits == 0 ||
          bits % 8 != 0) {
        return not_wav;
      }
      MediaInfo info;
      info.path = std::move(display);
      info.has_audio = true;
      info.channels = U64{channels};
      info.sample_rate = std::to_string(sample_rate);
      // WAV stores 8-bit samples unsigned and wider ones signed, so 24 bits gives "pcm_s24le".
      info.audio_codec = bits == 8 ? "pcm_u8" : "pcm_s" + std::to_string(bits) + "le";
      return info;
    }
    // Chunks are padded to an even size.
    at += 8 + size + (size % 2);
  }
  return not_wav;
}

Result<MediaInfo> read_wav_header(std::string display, const std::filesystem::path& file) {
  const std::string bytes = ZUVO_TRY(read_file_start(file));
  return wav_info_from_header(std::move(display), bytes);
}

}  // namespace zuvo
