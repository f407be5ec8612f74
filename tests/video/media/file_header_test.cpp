/*
 * Checks that picture size and sound format can be read from the first bytes of a file, without
 * decoding it. Small helpers build JPEG, PNG and WAV headers byte by byte, and tables run them
 * whole, cut short or altered through image_info_from_header and wav_info_from_header. A row with
 * an empty codec must be refused with an unreadable_media error that names the path. The last test
 * goes through a real file with read_image_header.
 */
#include "video/media/file_header.h"

#include <gtest/gtest.h>

#include "support/temp_workspace.h"

namespace zuvo {
namespace {

// Takes ints so that values above 127, such as 0xFF, can be listed without a narrowing error; each
// is cast to one char. Zero bytes are kept, which a plain string literal would end at.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int v : values) out += static_cast<char>(v);
  return out;
}

// A segment: marker, then its length (which counts itself) and its bytes.
std::string segment(int marker, const std::string& body) {
  // The two length bytes count themselves but not the marker, and the high byte goes first: a body
  // of 65 bytes gives 67, written as 0x00 0x43.
  const std::size_t length = body.size() + 2;
  return bytes({0xFF, marker, static_cast<int>(length >> 8), static_cast<int>(length & 0xFF)}) + body;
}

// Start of frame: precision, height 480, width 640, one component.
const std::string kStartOfFrame = bytes({8, 0x01, 0xE0, 0x02, 0x80, 1, 1, 0x11, 0});
const std::string kSoi = bytes({0xFF, 0xD8});
// The eight signature bytes are followed by the chunk length 13, the chunk name and its body:
// width 0x01E0 is 480 and height 0x010E is 270, four bytes each with the high byte first, then
// five single bytes.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + bytes({0, 0, 0, 13}) + "IHDR" +
                         bytes({0, 0, 0x01, 0xE0, 0, 0, 0x01, 0x0E, 8, 2, 0, 0, 0});

TEST(ImageHeaderTest, SizeAndKindFromTheHeaderAlone) {
  // The cuts fall just before a size is complete: 8 bytes of the JPEG end on the first byte of its
  // height, and 16 bytes of the PNG end right after the chunk name.
  const struct {
    std::string name;
    std::string bytes;
    std::string codec;  // empty: not an image
    std::uint64_t width = 0;
    std::uint64_t height = 0;
  } cases[] = {
      {"baseline JPEG after JFIF and tables", kSoi + segment(0xE0, "JFIF\0\1\1") + segment(0xDB, std::string(65, 'q')) +
                                                 segment(0xC0, kStartOfFrame),
       "mjpeg", 640, 480},
      {"progressive JPEG after Huffman tables, which share the range",
       kSoi + segment(0xC4, std::string(20, 'h')) + segment(0xC2, kStartOfFrame), "mjpeg", 640, 480},
      {"fill bytes before a marker", kSoi + bytes({0xFF}) + segment(0xC0, kStartOfFrame), "mjpeg", 640, 480},
      {"PNG", kPng, "png", 480, 270},
      {"empty", "", ""},
      {"JPEG cut before its frame header", kSoi + segment(0xE0, "JFIF\0\1\1"), ""},
      {"JPEG cut inside its frame header", kSoi + segment(0xC0, kStartOfFrame).substr(0, 8), ""},
      {"a zero width", kSoi + segment(0xC0, bytes({8, 0x01, 0xE0, 0, 0, 1, 1, 0x11, 0})), ""},
      {"PNG without its IHDR", kPng.substr(0, 16), ""},
      {"text", "not an image at all", ""},
  };
  for (const auto& c : cases) {
    // The path ends in .jpg for each row, the PNG included, so the kind has to come from the
    // bytes. The path serves only for the result and the error text.
    const auto info = image_info_from_header("frames/a_01.jpg", c.bytes);
    if (c.codec.empty()) {
      ASSERT_FALSE(info.ok()) << c.name;
      EXPECT_EQ(info.error().single_line(), "frames/a_01.jpg is not a JPEG or PNG image") << c.name;
      EXPECT_EQ(info.error().kind(), ErrorKind::unreadable_media) << c.name;
      continue;
    }
    ASSERT_TRUE(info.ok()) << c.name << ": " << info.error().single_line();
    EXPECT_EQ(info->video_codec, c.codec) << c.name;
    EXPECT_EQ(info->width->value, c.width) << c.name;
    EXPECT_EQ(info->height->value, c.height) << c.name;
    EXPECT_TRUE(info->has_video) << c.name;
    EXPECT_EQ(info->path, "frames/a_01.jpg") << c.name;
  }
}

// A RIFF WAVE header of PCM sound: "fmt " after a chunk to skip (odd-sized, so padded).
std::string wav(int format, int channels, int rate, int bits) {
  // Writes the low n bytes of v, lowest first, as RIFF wants and opposite to the JPEG and PNG
  // numbers above: 16 in four bytes is 10 00 00 00 in hex.
  const auto le = [](std::uint32_t v, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
  };
  // Bytes for one sample of all channels: 24-bit stereo gives 6, so 48000 Hz makes 288000 bytes a
  // second.
  const int block = channels * bits / 8;
  return "RIFF" + le(100, 4) + "WAVE" + "LIST" + le(3, 4) + "abc" + std::string(1, '\0') + "fmt " + le(16, 4) +
         le(static_cast<std::uint32_t>(format), 2) + le(static_cast<std::uint32_t>(channels), 2) +
         le(static_cast<std::uint32_t>(rate), 4) + le(static_cast<std::uint32_t>(rate * block), 4) +
         le(static_cast<std::uint32_t>(block), 2) + le(static_cast<std::uint32_t>(bits), 2) + "data" + le(0, 4);
}

// The codec name follows the bit depth, with 8-bit sound unsigned and the wider ones signed. In
// the cut row the format chunk's body starts at byte 32, so 40 bytes leave only 8 of its 16.
TEST(WavHeaderTest, PcmSoundFromTheFormatChunk) {
  const struct {
    std::string name;
    std::string bytes;
    std::string codec;  // empty: not a PCM WAV file
    std::uint64_t channels = 0;
    std::string rate = "";
  } cases[] = {
      {"24-bit stereo, as FFmpeg writes audition samples", wav(0xFFFE, 2, 48000, 24), "pcm_s24le", 2, "48000"},
      {"16-bit mono", wav(1, 1, 16000, 16), "pcm_s16le", 1, "16000"},
      {"8-bit", wav(1, 1, 8000, 8), "pcm_u8", 1, "8000"},
      {"a compressed format", wav(0x55, 2, 44100, 16), ""},
      {"no channels", wav(1, 0, 48000, 16), ""},
      {"cut inside the format chunk", wav(1, 2, 48000, 16).substr(0, 40), ""},
      {"a JPEG", kSoi + segment(0xC0, kStartOfFrame), ""},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    const auto info = wav_info_from_header("samples/a-inhale-1.wav", c.bytes);
    if (c.codec.empty()) {
      ASSERT_FALSE(info.ok()) << c.name;
      EXPECT_EQ(info.error().single_line(), "samples/a-inhale-1.wav is not a PCM WAV file") << c.name;
      EXPECT_EQ(info.error().kind(), ErrorKind::unreadable_media) << c.name;
      continue;
    }
    ASSERT_TRUE(info.ok()) << c.name << ": " << info.error().single_line();
    EXPECT_EQ(info->audio_codec, c.codec) << c.name;
    EXPECT_EQ(info->channels->value, c.channels) << c.name;
    EXPECT_EQ(info->sample_rate, c.rate) << c.name;
    EXPECT_TRUE(info->has_audio && !info->has_video) << c.name;
  }
}

TEST(ImageHeaderTest, AFileIsReadFromItsStart) {
  testing::TempWorkspace workspace;
  // The long tail is not image data, so the call succeeds only if what follows the header is not
  // checked.
  const auto png = read_image_header("sheet.png", workspace.write("sheet.png", kPng + std::string(200000, 'x')));
  ASSERT_TRUE(png.ok()) << png.error().single_line();
  EXPECT_EQ(png->width->value, 480U);
  const auto missing = read_image_header("absent.jpg", workspace.path("absent.jpg"));
  ASSERT_FALSE(missing.ok());
  // A file that cannot be opened reports the system's own error, not that it is no image.
  EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace zuvo
