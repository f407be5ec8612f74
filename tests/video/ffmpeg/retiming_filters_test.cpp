/*
 * Checks the filter text that changes the speed of sound and picture, both counted from the
 * stream's first timestamp.
 */
#include "video/ffmpeg/retiming_filters.h"

#include <gtest/gtest.h>

namespace zuvo {
namespace {

// The atempo factors multiply to the speed: 3 is 2 * 1.5 and 0.3 is 0.5 * 0.6. Below 0.5 the two
// asetrate steps halve and then double the rate, so they cancel out.
TEST(RetimingFiltersTest, AtempoChainKeepsEveryFactorWithinHalfToDouble) {
  const struct {
    double speed;
    const char* chain;
  } cases[] = {
      {1.5, "asetpts=PTS-STARTPTS,atempo=1.5"},
      {4, "asetpts=PTS-STARTPTS,atempo=2,atempo=2"},
      {3, "asetpts=PTS-STARTPTS,atempo=2,atempo=1.5"},
      {2, "asetpts=PTS-STARTPTS,atempo=2"},
      {0.5, "asetpts=PTS-STARTPTS,atempo=0.5"},
      {0.25, "asetpts=PTS-STARTPTS,aresample=48000,asetrate=24000,atempo=0.5,atempo=0.5,asetrate=48000"},
      {0.3, "asetpts=PTS-STARTPTS,aresample=48000,asetrate=24000,atempo=0.5,atempo=0.6,asetrate=48000"},
  };
  for (const auto& c : cases) EXPECT_EQ(atempo_chain(c.speed), c.chain) << c.speed;
}

TEST(RetimingFiltersTest, PictureTimesDividedFromTheStreamsStart) {
  EXPECT_EQ(speed_timestamps_filter(0.75), "setpts=(PTS-STARTPTS)/0.75");
  EXPECT_EQ(speed_timestamps_filter(2), "setpts=(PTS-STARTPTS)/2");
}

}  // namespace
}  // namespace zuvo
