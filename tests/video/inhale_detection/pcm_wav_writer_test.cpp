// The engine's WAV writer: the exact header, the count limit, and its two ways of opening.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/temp_workspace.h"
#include "video/inhale_detection/pcm_wav.h"

namespace zuvo {
namespace {

// Takes the bit pattern of a sample, so negative values are passed as unsigned: 0xffff stands for
// -1 and 0x8000 for -32768.
std::string wav_le16(std::uint16_t value) { return {static_cast<char>(value & 0xff), static_cast<char>(value >> 8)}; }
std::string wav_le32(std::uint32_t value) { return wav_le16(value & 0xffff) + wav_le16(value >> 16); }

// The header written out field by field, as a RIFF reader expects it.
std::string expected_header(std::uint32_t samples) {
  // The 36 is what follows the size field before the first sample: 4 for "WAVE", 24 for the format
  // chunk and 8 for the head of the data chunk. Three samples give 42 here and 6 as the data size.
  return "RIFF" + wav_le32(36 + 2 * samples) + "WAVEfmt " + wav_le32(16) + wav_le16(1) + wav_le16(1) +
         wav_le32(16000) + wav_le32(32000) + wav_le16(2) + wav_le16(16) + "data" + wav_le32(2 * samples);
}

// Folds header and error into one string so that a single comparison covers both outcomes. A
// header starts with "RIFF", so it can't be mistaken for the "error: " text.
std::string header_text(std::size_t count) {
  const auto header = pcm_wav_header(count);
  if (!header.ok()) return "error: " + header.error().message();
  return std::string(reinterpret_cast<const char*>(header->data()), header->size());
}

TEST(PcmWavWriterTest, HeaderIsExactAndTheCountIsBounded) {
  EXPECT_EQ(header_text(0), expected_header(0));
  EXPECT_EQ(header_text(3), expected_header(3));
  EXPECT_EQ(header_text(16000), expected_header(16000));
  // The largest count whose RIFF size 36 + 2n still fits 32 bits.
  EXPECT_EQ(header_text(2147483629u), expected_header(2147483629u));
  const std::string refused = "error: out of range integral type conversion attempted";
  // Here the data size 2n is already 2^32 and does not fit its own field.
  EXPECT_EQ(header_text(std::size_t{1} << 31), refused);
  EXPECT_EQ(header_text((std::size_t{1} << 31) - 1), refused);  // 36 + 2n would wrap
  // The first count refused: 36 + 2 * 2147483630 is 4294967296, one more than 32 bits hold, while
  // the count before it ends at 4294967294.
  EXPECT_EQ(header_text(2147483630u), refused);
}

TEST(PcmWavWriterTest, WritesWhatTheReaderReadsBack) {
  testing::TempWorkspace workspace;
  // Both ends of the 16-bit range and both signs, so a swapped byte or a lost sign shows in the
  // bytes compared below.
  const std::vector<std::int16_t> samples{0, 1, -1, 32767, -32768, 1234};
  const auto file = workspace.path("context.wav");
  ASSERT_TRUE(write_pcm_wav(file, samples, PcmWavTarget::new_artifact).ok());
  const std::string bytes = testing::read_file(file);
  EXPECT_EQ(bytes.substr(0, 44), expected_header(6));
  EXPECT_EQ(bytes.substr(44), wav_le16(0) + wav_le16(1) + wav_le16(0xffff) + wav_le16(0x7fff) + wav_le16(0x8000) +
                                  wav_le16(1234));
  EXPECT_EQ(read_pcm_wav(file).value(), samples);

  // More than one write block of samples.
  std::vector<std::int16_t> long_samples(70000);
  // The cast keeps the low 16 bits. As 7919 is odd, no value repeats within 65536 samples, so a
  // block that is dropped, doubled or moved changes the result.
  for (std::size_t i = 0; i < long_samples.size(); ++i) long_samples[i] = static_cast<std::int16_t>(i * 7919);
  const auto long_file = workspace.path("long.wav");
  ASSERT_TRUE(write_pcm_wav(long_file, long_samples, PcmWavTarget::scratch_window).ok());
  EXPECT_EQ(read_pcm_wav(long_file).value(), long_samples);

  const auto empty = workspace.path("empty.wav");
  ASSERT_TRUE(write_pcm_wav(empty, {}, PcmWavTarget::new_artifact).ok());
  // No samples still make a complete file: the 44 header bytes with a data size of 0.
  EXPECT_EQ(testing::read_file(empty), expected_header(0));
  EXPECT_TRUE(read_pcm_wav(empty).value().empty());
}

TEST(PcmWavWriterTest, AnArtifactNeverReplacesAFileWhileAWindowReplacesItsOwn) {
  testing::TempWorkspace workspace;
  const std::vector<std::int16_t> samples{5, 6, 7};
  const auto taken = workspace.write("taken.wav", "someone else's file");
  // A new artifact must claim a name that nobody holds, so the existing file is refused and keeps
  // its bytes.
  const auto refused = write_pcm_wav(taken, samples, PcmWavTarget::new_artifact);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind(), ErrorKind::already_exists);
  EXPECT_EQ(testing::read_file(taken), "someone else's file");

  const auto window = workspace.path("window.wav");
  ASSERT_TRUE(write_pcm_wav(window, std::vector<std::int16_t>(100, 9), PcmWavTarget::scratch_window).ok());
  ASSERT_TRUE(write_pcm_wav(window, samples, PcmWavTarget::scratch_window).ok());
  EXPECT_EQ(read_pcm_wav(window).value(), samples);
  // The first window took 244 bytes and the second needs 50. Reading back would not reveal a stale
  // tail, because the reader stops at the stated data size; only the file size shows that the old
  // content was cut off.
  EXPECT_EQ(std::filesystem::file_size(window), 44u + 6u);

  // An unusable path fails without leaving anything behind.
  EXPECT_FALSE(write_pcm_wav(workspace.path("no-folder/x.wav"), samples, PcmWavTarget::new_artifact).ok());
  EXPECT_FALSE(std::filesystem::exists(workspace.path("no-folder")));
}

}  // namespace
}  // namespace zuvo
