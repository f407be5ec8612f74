/*
 * Makes clips whose headers state a length other than the 4 s they hold. FFmpeg writes an ordinary
 * clip, then the recipe's rewrite step finds the header fields by their tags and overwrites them.
 * Each change replaces bytes with as many new ones, so sizes and offsets elsewhere in the file
 * stay right. A tag that a rewrite depends on and cannot find throws.
 */
#include "support/stated_length_media.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace zuvo::testing {
namespace {

// The tone is silent from 2 to 3 s, and eval=frame makes the volume follow the time. A keyframe
// comes at least every 30 pictures, which is one second here.
const std::vector<std::string> kPicturesAndTone = {
    "-f", "lavfi", "-i", "testsrc2=size=96x64:rate=30:duration=4", "-f", "lavfi", "-i",
    "sine=frequency=440:sample_rate=48000:duration=4,volume='if(between(t,2,3),0,1)':eval=frame", "-g", "30"};

// Takes `args` by value, so the shared lists are copied and stay unchanged.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

const std::vector<std::string> kH264Aac = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                                           "-c:a", "aac"};

std::size_t find_or_throw(const std::string& bytes, std::string_view what, std::size_t from = 0) {
  const auto at = bytes.find(what, from);
  if (at == std::string::npos) throw std::runtime_error("no " + std::string(what) + " in the clip");
  return at;
}

// Writes the highest byte first: 1000000000 in 4 bytes becomes 3b 9a ca 00. Bytes of `value` above
// `size` are dropped.
void put_big_endian(std::string& bytes, std::size_t at, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>((value >> (8 * (size - 1 - i))) & 0xff);
}

std::uint32_t big_endian_32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  // The cast keeps a byte of 0x80 or more from being sign-extended over the bytes already read.
  for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

void put_little_endian_32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// Version 0 boxes: the movie header's time scale and duration follow its two times; a track
// header's duration follows its times, id and a reserved word; a media header's as a movie's.
std::string mp4_stating(std::string bytes, std::uint32_t seconds, bool every_header) {
  const auto movie = find_or_throw(bytes, "mvhd");
  // Offsets count from the box's four letters. A time scale of 1 lets the duration be written in
  // whole seconds, and 1000000000 still fits its 32 bits.
  put_big_endian(bytes, movie + 16, 1, 4);
  put_big_endian(bytes, movie + 20, seconds, 4);
  if (!every_header) return bytes;
  for (auto track = bytes.find("tkhd"); track != std::string::npos; track = bytes.find("tkhd", track + 4)) {
    // Track headers count in the movie's time scale, which is 1 by now, so plain seconds are right
    // here.
    put_big_endian(bytes, track + 24, seconds, 4);
  }
  for (auto media = bytes.find("mdhd"); media != std::string::npos; media = bytes.find("mdhd", media + 4)) {
    // A media header keeps its own time scale, so the seconds are multiplied by it: at 48000 units
    // a second, 1 s is written as 48000.
    put_big_endian(bytes, media + 20, static_cast<std::uint64_t>(big_endian_32(bytes, media + 16)) * seconds, 4);
  }
  return bytes;
}

// The Segment Duration element (0x4489), an 8-byte float in milliseconds as FFmpeg writes it.
std::string matroska_stating(std::string bytes, double seconds) {
  // The third byte, 0x88, is the element's size field and says that 8 bytes follow; the float
  // therefore starts 3 bytes after the match.
  const auto element = find_or_throw(bytes, "\x44\x89\x88");
  const double milliseconds = seconds * 1000;
  std::uint64_t raw = 0;
  // Copies the double's bits into an integer, so that they can be written in Matroska's big-endian
  // order: 1 s is stored as 1000.0.
  std::memcpy(&raw, &milliseconds, sizeof raw);
  put_big_endian(bytes, element + 3, raw, 8);
  return bytes;
}

// The main header's total frames and the video stream header's length: each chunk's four
// letters, its size, then its fields.
std::string avi_stating(std::string bytes) {
  const auto main_header = find_or_throw(bytes, "avih");
  put_little_endian_32(bytes, main_header + 8 + 16, 0xffffffff);
  for (auto stream = bytes.find("strh"); stream != std::string::npos; stream = bytes.find("strh", stream + 4)) {
    // A stream header's first field is its type. Sound streams are passed over and keep their true
    // length.
    if (bytes.compare(stream + 8, 4, "vids") == 0) {
      // The largest 32-bit count: at 30 pictures a second it states about 143 million seconds.
      put_little_endian_32(bytes, stream + 8 + 32, 0xffffffff);
      return bytes;
    }
  }
  throw std::runtime_error("no video stream header in the clip");
}

}  // namespace

FixtureRecipe stated_length_clip(StatedLength kind) {
  const std::string name = stated_length_name(kind);
  // There is no default case; a value outside the enum falls through to the throw below.
  switch (kind) {
    case StatedLength::mp4_longer:
      return {name + ".mp4", with(kPicturesAndTone, kH264Aac), std::nullopt,
              [](std::string bytes) { return mp4_stating(std::move(bytes), 1000000000, false); }};
    case StatedLength::mp4_shorter:
      // Here the track and media headers are changed as well, so all of them agree on 1 s; the
      // longer clip changes the movie header alone.
      return {name + ".mp4", with(kPicturesAndTone, kH264Aac), std::nullopt,
              [](std::string bytes) { return mp4_stating(std::move(bytes), 1, true); }};
    case StatedLength::matroska_longer:
      return {name + ".mkv", with(kPicturesAndTone, kH264Aac), std::nullopt,
              [](std::string bytes) { return matroska_stating(std::move(bytes), 1e9); }};
    case StatedLength::matroska_shorter:
      return {name + ".mkv", with(kPicturesAndTone, kH264Aac), std::nullopt,
              [](std::string bytes) { return matroska_stating(std::move(bytes), 1); }};
    case StatedLength::avi_longer:
      return {name + ".avi", with(kPicturesAndTone, {"-c:v", "mjpeg", "-q:v", "8", "-c:a", "pcm_s16le"}),
              std::nullopt, [](std::string bytes) { return avi_stating(std::move(bytes)); }};
  }
  throw std::logic_error("unknown stated length");
}

// Also the stem of the cached file's name, so each kind needs a different text to get its own
// file.
std::string stated_length_name(StatedLength kind) {
  switch (kind) {
    case StatedLength::mp4_longer: return "mp4_longer";
    case StatedLength::mp4_shorter: return "mp4_shorter";
    case StatedLength::matroska_longer: return "matroska_longer";
    case StatedLength::matroska_shorter: return "matroska_shorter";
    case StatedLength::avi_longer: return "avi_longer";
  }
  throw std::logic_error("unknown stated length");
}

}  // namespace zuvo::testing
