#include "video/transition/join_pictures.h"

#include <gtest/gtest.h>

namespace zuvo {
namespace {

// The clips' pictures at the output's rate: the first clip's cut to the nearest picture, the
// second what both cuts hold together less the first's, so the output is never more than half
// a picture from the asked length; a picture transition overlaps them by its pictures.
TEST(JoinPicturesTest, ClipsAndOutputOnTheOutputsGrid) {
  const struct {
    double first_seconds, second_seconds, overlap_seconds;
    ExactFrameRate rate;
    std::int64_t first, second, output;
  } cases[] = {
      {3, 3, 8.0 / 30, {30, 1}, 90, 90, 172},
      {3, 3, 8 * 1001.0 / 30000, {30000, 1001}, 90, 90, 172},
      // Two clips of 1.5 pictures each hold 3 pictures, not 4.
      {0.05, 0.05, 0, {30, 1}, 2, 1, 3},
      {1.75, 1.75, 0, {30000, 1001}, 52, 53, 105},
      {3, 3, 0, {25, 1}, 75, 75, 150},
  };
  for (const auto& c : cases) {
    const JoinPictures pictures = join_pictures(c.first_seconds, c.second_seconds, c.overlap_seconds, c.rate);
    EXPECT_EQ(pictures.first, c.first) << c.first_seconds;
    EXPECT_EQ(pictures.second, c.second) << c.first_seconds;
    EXPECT_EQ(pictures.output(), c.output) << c.first_seconds;
  }
}

}  // namespace
}  // namespace zuvo
