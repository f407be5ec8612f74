/*
 * Checks how review_times picks the moments at which review frames are taken. Unless the caller
 * gives times, it takes a point near each end and the midpoint of each text cue, drops those
 * outside the result or too close together, sorts them and thins a long list to 24.
 */
#include "video/finish/review_times.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "support/float_limits.h"

namespace zuvo {
namespace {

ReviewCue text_cue(double start, double end) { return {start, end, true}; }

TEST(ReviewTimesTest, SampledFromBothEndsAndEveryCaption) {
  // Results are compared exactly, so the first row writes 0.8 - 0.5, which is not the same double
  // as 0.3. A cue from 0.2 to 1.0 has its midpoint at 0.6, only 0.1 from 0.5, and goes; 0.75 is
  // exactly 0.25 away and stays. A midpoint of 10.0, the duration itself, is already outside.
  const struct {
    const char* name;
    double duration;
    std::vector<ReviewCue> cues;
    std::vector<double> times;
  } cases[] = {
      {"both ends of a short result collapse", 0.8, {}, {0.8 - 0.5}},
      {"a midpoint too close to the first time is dropped", 10.0, {text_cue(0.2, 1.0), text_cue(4.0, 6.0)},
       {0.5, 5.0, 9.5}},
      {"a quarter second apart is far enough", 10.0, {text_cue(0.5, 1.0)}, {0.5, 0.75, 9.5}},
      {"the gradient card has no midpoint", 10.0, {{2.0, 4.0, false}}, {0.5, 9.5}},
      {"midpoints outside the result are skipped", 10.0,
       {text_cue(-4.0, 2.0), text_cue(9.0, 12.0), text_cue(9.9, 10.1), text_cue(testing::kNan, 1.0)}, {0.5, 9.5}},
      {"captions in any order come out sorted", 10.0, {text_cue(7.0, 7.0), text_cue(2.0, 2.0)}, {0.5, 2.0, 7.0, 9.5}},
      {"an empty result has no time", 0.0, {text_cue(0.0, 0.0)}, {}},
      {"a duration that is not finite", testing::kNan, {text_cue(1.0, 2.0)}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(review_times(c.duration, c.cues, std::nullopt), c.times) << c.name;
}

TEST(ReviewTimesTest, FortyCaptionsGiveTwentyFourTimesWithBothEnds) {
  std::vector<ReviewCue> cues;
  // Midpoints run from 2.5 to 80.5 in steps of 2; with 0.5 and 99.5 they make 42 candidates.
  for (int i = 0; i < 40; ++i) cues.push_back(text_cue(2.0 + i * 2.0, 3.0 + i * 2.0));
  const auto times = review_times(100.0, cues, std::nullopt);
  ASSERT_EQ(times.size(), 24u);
  EXPECT_EQ(times.front(), 0.5);
  EXPECT_EQ(times.back(), 99.5);
  // 42 candidates: positions round(k * 41 / 23); the second is round(1.78) = 2, the midpoint 4.5.
  EXPECT_EQ(times[1], 4.5);
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
  EXPECT_EQ(std::adjacent_find(times.begin(), times.end()), times.end());
}

TEST(ReviewTimesTest, ExplicitTimesAreUsedUnchanged) {
  // A repeat, a negative time and one past the 10 s end all come through in the given order, and
  // an empty list stays empty instead of falling back to sampling.
  const std::vector<double> asked = {3.0, 0.1, 3.0, 42.0, -1.0};
  EXPECT_EQ(review_times(10.0, {text_cue(1.0, 2.0)}, asked), asked);
  EXPECT_EQ(review_times(10.0, {}, std::vector<double>{}), std::vector<double>{});
}

}  // namespace
}  // namespace zuvo
