/*
 * Checks how far into an input reading may skip before the first kept second: a table of container
 * names and times goes through input_seek_before, and each whole-second answer is compared.
 */
#include "video/media/exact_seek.h"

#include <gtest/gtest.h>

namespace zuvo {
namespace {

TEST(ExactSeekTest, SeeksWholeSecondsALeadBeforeWhatIsKeptInContainersThatSeekExactly) {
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
    // One second before 1.99 is 0.99, which rounds down to 0, while 2 gives 1. A keep from 0 stays
    // at 0.
    EXPECT_EQ(input_seek_before(c.media, c.keep_from_seconds).whole_seconds, c.seek) << c.keep_from_seconds;
  }
}

}  // namespace
}  // namespace zuvo
