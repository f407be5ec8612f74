// The one decision of how a render paces its pictures, and the filters it writes.
#include "video/ffmpeg/picture_pacing.h"

#include <gtest/gtest.h>

namespace zuvo {
namespace {

TEST(PicturePacingTest, EachStatedRateIsPacedAtItsNominalRate) {
  const struct {
    std::string stated;
    std::string filters;  // empty: refused
  } cases[] = {
      // An ordinary rate, exactly as stated, so frames on its grid pass unchanged.
      {"30000/1001", ",fps=30000/1001"},
      {"25/1", ",fps=25/1"},
      // A container's clock: the stand-in rate, the last picture held, as its frames do not tell its end.
      {"1000/1", ",tpad=stop=-1:stop_mode=clone,fps=30"},
      // One picture a slide: the stand-in rate; its frames tell their ends.
      {"1/3", ",fps=30"},
      {"0/1", ""},
      {"0/0", ""},
  };
  for (const auto& c : cases) {
    MediaInfo input;
    input.frame_rate = c.stated;
    const auto pacing = output_pacing(input);
    if (c.filters.empty()) {
      EXPECT_FALSE(pacing.ok()) << c.stated;
    } else {
      ASSERT_TRUE(pacing.ok()) << c.stated << ": " << pacing.error().single_line();
      EXPECT_EQ(picture_pacing_filters(*pacing), c.filters) << c.stated;
    }
  }
}

}  // namespace
}  // namespace zuvo
