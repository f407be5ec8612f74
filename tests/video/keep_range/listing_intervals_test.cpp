/*
 * Checks which stretches of an input are listed for a set of kept ranges, and the text that names
 * those stretches to ffprobe.
 */
#include "video/keep_range/listing_intervals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zuvo {
namespace {

// A start with no end, so its text in the argument stops at the percent sign.
const ListingInterval kEnd = {kPastAnyEndSeconds, std::nullopt};
using Intervals = std::vector<ListingInterval>;

// Each range is widened by 5 s on both sides: 10-12 and 18-20 become 5-17 and 13-25, which overlap
// and merge into 5-25. A start that would fall below 0, as 2 - 5 = -3, becomes
// kBeforeAnyStartSeconds.
TEST(ListingIntervalsTest, TheEndFirstThenEachGroupOfRangesFromTheLast) {
  const struct {
    const char* name;
    std::vector<ClipRange> ranges;
    // nullopt stands for listing the whole input, the answer for empty, unordered, overlapping,
    // negative or non-finite ranges.
    std::optional<std::vector<ListingInterval>> intervals;
  } cases[] = {
      {"one range deep in the input", {{600, 640}}, Intervals{kEnd, {595, 645}}},
      {"a range near the start is listed from the first packet", {{2, 4}}, Intervals{kEnd, {kBeforeAnyStartSeconds, 9}}},
      {"a range from 0", {{0, 1}}, Intervals{kEnd, {kBeforeAnyStartSeconds, 6}}},
      {"ranges whose intervals meet share one; far ones are apart, the last listed first",
       {{10, 12}, {18, 20}, {100, 110}, {1800.5, 1840}},
       Intervals{kEnd, {1795.5, 1845}, {95, 115}, {5, 25}}},
      {"intervals that only touch are one", {{10, 12}, {22, 23}}, Intervals{kEnd, {5, 28}}},
      {"unordered ranges are listed whole", {{20, 30}, {10, 15}}, std::nullopt},
      {"overlapping ranges are listed whole", {{10, 20}, {15, 25}}, std::nullopt},
      {"an empty range is listed whole", {{10, 10}}, std::nullopt},
      {"a negative start is listed whole", {{-1, 2}}, std::nullopt},
      {"a time that is not a number is listed whole", {{1, std::nan("")}}, std::nullopt},
      {"an endless range is listed whole", {{1, std::numeric_limits<double>::infinity()}}, std::nullopt},
      {"no range is listed whole", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(listing_intervals(c.ranges), c.intervals) << c.name;
  }
}

TEST(ListingIntervalsTest, FfprobesArgumentNamesEachInterval) {
  const std::vector<ListingInterval> intervals = {kEnd, {595, 645}, {kBeforeAnyStartSeconds, 9.25}};
  // Intervals keep the list's order, and both sentinels print in plain decimals, without an
  // exponent.
  EXPECT_EQ(read_intervals_arg(intervals), "1000000000.000000%,595.000000%645.000000,-1000000000.000000%9.250000");
}

}  // namespace
}  // namespace zuvo
