// The speech WAV reader on byte-exact files written here, and on one that FFmpeg writes.
#include "video/inhale_detection/pcm_wav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/media_fixtures.h"
#include "support/temp_workspace.h"

namespace zuvo {
namespace {

// The low byte comes first, so 16000 (0x3e80) becomes the bytes 80 3e. Building the string from a
// list of two chars keeps a zero byte, which a C string would take as its end.
std::string le16(std::uint16_t value) { return {static_cast<char>(value & 0xff), static_cast<char>(value >> 8)}; }

// The low half goes first, and each half is itself low byte first: 16000 becomes 80 3e 00 00.
std::string le32(std::uint32_t value) { return le16(value & 0xffff) + le16(value >> 16); }

// The size field counts the body alone, without the pad byte that brings an odd body to an even
// length. "abc" is stored as size 3 but takes 4 + 4 + 3 + 1 = 12 bytes, so a reader that skips
// only 3 bytes lands on the pad byte instead of the next chunk id.
std::string chunk(std::string_view id, std::string_view body, bool pad = true) {
  std::string out = std::string(id) + le32(static_cast<std::uint32_t>(body.size())) + std::string(body);
  if (pad && body.size() % 2 == 1) out += '\0';
  return out;
}

// The 16 bytes of a plain PCM format, with the byte rate and the block size derived from the other
// fields so that they agree: mono, 16000 Hz and 16 bits give 32000 and 2. Bytes in `extra`
// lengthen the chunk past 16.
std::string fmt_body(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::string_view extra = "") {
  return le16(1) + le16(channels) + le32(rate) + le32(rate * channels * bits / 8) + le16(channels * bits / 8) +
         le16(bits) + std::string(extra);
}

// The RIFF size leaves out its own 8 leading bytes but counts "WAVE", hence the 4. The plain case
// has chunks of 24 and 14 bytes, so it states 42.
std::string wav(std::string_view chunks) { return "RIFF" + le32(4 + chunks.size()) + "WAVE" + std::string(chunks); }

// Samples 1, -2 and 32767 as little-endian bytes.
const std::string kSamples = le16(1) + le16(static_cast<std::uint16_t>(-2)) + le16(32767);
const std::string kMono16k = chunk("fmt ", fmt_body(1, 16000, 16));

// One message serves a wrong channel count, rate or sample width, an odd data size, and data that
// comes before its format.
constexpr const char* kWrongFormat = "inhale analysis expects mono 16 kHz signed 16-bit PCM";

// The message column picks the branch as well as the expected text: an empty one means that the
// file must read as 1, -2, 32767.
TEST(PcmWavTest, ReadsTheSamplesOrRefusesWithTheReason) {
  testing::TempWorkspace workspace;
  const struct {
    const char* name;
    std::string bytes;
    const char* message;  // empty: reads kSamples
  } cases[] = {
      {"plain", wav(kMono16k + chunk("data", kSamples)), ""},
      {"odd extra chunk with its pad byte before fmt",
       wav(chunk("junk", "abc") + kMono16k + chunk("data", kSamples)), ""},
      {"fmt of 18 bytes", wav(chunk("fmt ", fmt_body(1, 16000, 16, le16(0))) + chunk("data", kSamples)), ""},
      {"later chunks are not read", wav(kMono16k + chunk("data", kSamples) + "garbage"), ""},
      {"a later fmt decides anew", wav(chunk("fmt ", fmt_body(2, 16000, 16)) + kMono16k + chunk("data", kSamples)),
       ""},
      {"fmt of 14 bytes", wav(chunk("fmt ", fmt_body(1, 16000, 16).substr(0, 14)) + chunk("data", kSamples)),
       "invalid PCM format chunk"},
      {"stereo", wav(chunk("fmt ", fmt_body(2, 16000, 16)) + chunk("data", kSamples)), kWrongFormat},
      {"44.1 kHz", wav(chunk("fmt ", fmt_body(1, 44100, 16)) + chunk("data", kSamples)), kWrongFormat},
      {"8-bit", wav(chunk("fmt ", fmt_body(1, 16000, 8)) + chunk("data", kSamples)), kWrongFormat},
      {"24-bit", wav(chunk("fmt ", fmt_body(1, 16000, 24)) + chunk("data", kSamples)), kWrongFormat},
      {"odd data size", wav(kMono16k + chunk("data", kSamples + "x")), kWrongFormat},
      {"data before fmt", wav(chunk("data", kSamples) + kMono16k), kWrongFormat},
      {"a later wrong fmt replaces a good one",
       wav(kMono16k + chunk("fmt ", fmt_body(1, 8000, 16)) + chunk("data", kSamples)), kWrongFormat},
      {"not RIFF", "RIFX" + le32(4) + "WAVE" + kMono16k, "inhale analysis requires generated RIFF PCM WAV"},
      {"not WAVE", "RIFF" + le32(4) + "AVI " + kMono16k, "inhale analysis requires generated RIFF PCM WAV"},
      {"ends before a data chunk", wav(kMono16k), "unexpected end of file"},
      {"ends inside the data", wav(kMono16k + "data" + le32(8) + kSamples), "unexpected end of file"},
      {"shorter than the RIFF header", "RIFF", "unexpected end of file"},
  };
  for (const auto& c : cases) {
    // Each case gets a file named after itself, so no case reads the bytes of another.
    const auto file = workspace.write(std::string(c.name) + ".wav", c.bytes);
    const auto read = read_pcm_wav(file);
    if (*c.message == '\0') {
      ASSERT_TRUE(read.ok()) << c.name << ": " << read.error().message();
      EXPECT_EQ(read.value(), (std::vector<std::int16_t>{1, -2, 32767})) << c.name;
    } else {
      ASSERT_FALSE(read.ok()) << c.name;
      EXPECT_EQ(read.error().message(), c.message) << c.name;
    }
  }
  // A data chunk of size zero is a valid recording with no samples, unlike a file with no data
  // chunk, which ends in "unexpected end of file".
  EXPECT_TRUE(read_pcm_wav(workspace.write("empty-data.wav", wav(kMono16k + chunk("data", "")))).value().empty());
  EXPECT_EQ(read_pcm_wav(workspace.path("missing.wav")).error().kind(), ErrorKind::not_found);
}

TEST(PcmWavTest, ReadsWhatFfmpegWritesWithAListChunk) {
  // FFmpeg's WAV muxer puts a LIST/INFO chunk (the encoder tag) between "fmt " and "data".
  const auto file = testing::cached_fixture(
      {"speech-16k-list.wav",
       {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=16000:duration=0.5", "-ac", "1", "-c:a", "pcm_s16le",
        "-metadata", "title=zuvo"}});
  // Without this check the test would still pass if FFmpeg wrote no LIST chunk, and would then
  // show nothing about skipping one.
  const std::string bytes = testing::read_file(file);
  ASSERT_NE(bytes.find("LIST"), std::string::npos);
  const auto read = read_pcm_wav(file);
  ASSERT_TRUE(read.ok()) << read.error().message();
  // Half a second at 16000 Hz is 8000 samples. A count alone would also hold for a buffer of
  // zeros, so the next check asks for a peak other than zero.
  EXPECT_EQ(read->size(), 8000u);
  EXPECT_NE(*std::max_element(read->begin(), read->end()), 0);
}

}  // namespace
}  // namespace zuvo
