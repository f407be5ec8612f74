#include "video/broll/broll_placements.h"

#include <gtest/gtest.h>

#include <limits>

namespace zuvo {
namespace {

// 8 frames at 25 fps.
constexpr double kFade = 0.32;
constexpr double kARoll = 10.0;
constexpr double kBRoll = 5.0;

TEST(BrollPlacementsTest, ChecksInOrderFirstFailureWins) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    std::vector<BrollPlacement> placements;
    std::string expected;
  } cases[] = {
      {{}, "placements must contain at least one B-roll window"},
      {{{1, 3, 0}}, ""},
      {{{1, 3, nan}}, "B-roll placement 0 contains a non-finite timestamp"},
      {{{1, 3, 0}, {4, inf, 0}}, "B-roll placement 1 contains a non-finite timestamp"},
      {{{-0.1, 3, 0}}, "B-roll placement 0 is outside the A-roll timeline"},
      {{{3, 3, 0}}, "B-roll placement 0 is outside the A-roll timeline"},
      {{{9, kARoll + 0.00001, 0}}, "B-roll placement 0 is outside the A-roll timeline"},
      // Within the tolerance past the A-roll's end.
      {{{9, kARoll + 0.0000005, 0}}, ""},
      // Touching windows are fine; starting 0.00001 s before the previous end is not.
      {{{1, 3, 0}, {3, 5, 0}}, ""},
      {{{1, 3, 0}, {2.99999, 5, 0}}, "B-roll placements must be ordered and non-overlapping"},
      {{{4, 6, 0}, {1, 3, 0}}, "B-roll placements must be ordered and non-overlapping"},
      // Exactly two fades long is refused, slightly longer accepted.
      {{{1, 1.64, 0}}, "B-roll placement 0 must be longer than two transition fades"},
      {{{1, 1.6401, 0}}, ""},
      {{{1, 3, -0.5}}, "B-roll placement 0 is outside the B-roll source timeline"},
      {{{1, 3, 3.00001}}, "B-roll placement 0 is outside the B-roll source timeline"},
      {{{1, 3, 3.0000005}}, ""},
      // The earlier check wins: the overlap is reported before the second window's short length.
      {{{1, 3, 0}, {2, 2.1, 0}}, "B-roll placements must be ordered and non-overlapping"},
  };
  for (const auto& c : cases) {
    const auto checked = validate_broll_placements(c.placements, kARoll, kBRoll, kFade);
    EXPECT_EQ(checked.ok() ? "" : checked.error().single_line(), c.expected)
        << (c.placements.empty() ? 0.0 : c.placements.back().end_seconds);
  }
  // With fades whose double is exact (8 frames at 32 fps), a window of exactly two fades meets the bound itself.
  EXPECT_EQ(validate_broll_placements({{1, 1.5, 0}}, kARoll, kBRoll, 0.25).error().single_line(),
            "B-roll placement 0 must be longer than two transition fades");
  EXPECT_TRUE(validate_broll_placements({{1, 1.5000001, 0}}, kARoll, kBRoll, 0.25).ok());
}

}  // namespace
}  // namespace zuvo
