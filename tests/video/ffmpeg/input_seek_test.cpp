#include "video/ffmpeg/input_seek.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zuvo {
namespace {

TEST(InputSeekTest, SeeksWholeSecondsALeadBeforeWhatIsKeptInContainersThatSeekExactly) {
  MediaInfo mp4;
  mp4.format_name = "mov,mp4,m4a,3gp,3g2,mj2";
  MediaInfo matroska;
  matroska.format_name = "matroska,webm";
  MediaInfo transport;
  transport.format_name = "mpegts";
  const struct {
    const MediaInfo& media;
    double keep_from_seconds;
    std::uint64_t seek;
  } cases[] = {
      {mp4, 0, 0},      {mp4, 1.99, 0},    {mp4, 2, 1},     {mp4, 2.5, 1},
      {mp4, 1739.97, 1738},                                  // a second before, rounded down
      {matroska, 1739.97, 1738},
      {transport, 1739.97, 0},                               // read from the start
      {MediaInfo{}, 1739.97, 0},                             // a container FFprobe did not name
  };
  for (const auto& c : cases) {
    EXPECT_EQ(input_seek_before(c.media, c.keep_from_seconds).whole_seconds, c.seek) << c.keep_from_seconds;
  }
  EXPECT_EQ(input_seek_args({}), std::vector<std::string>{});
  EXPECT_EQ(input_seek_args({1738}), (std::vector<std::string>{"-ss", "1738"}));
}

TEST(InputSeekTest, TimesMoveBackByTheSeekWithTheirDigitsAsWritten) {
  const struct {
    std::string text;
    std::uint64_t seek;
    std::string moved;
  } cases[] = {
      {"1739.970000", 1738, "1.970000"},
      // The digits FFmpeg reads, not those of the double 7.3 - 7.
      {"7.3", 7, "0.3"},
      {"7.29999999999999982", 6, "1.29999999999999982"},
      {"12", 11, "1"},
      {"0.500000", 0, "0.500000"},
  };
  for (const auto& c : cases) EXPECT_EQ(seconds_after_seek(c.text, {c.seek}), c.moved) << c.text;
  EXPECT_THROW(seconds_after_seek("1.5", {2}), std::logic_error);
}

}  // namespace
}  // namespace zuvo
