/*
 * Checks how clip ranges become the stretches of a file that FFprobe lists. listing_intervals
 * plans them, the two argument builders turn a plan into FFprobe's text, and cheaper_intervals
 * takes the plan with the keyframe each seek landed on and may join stretches. The interval order
 * matters throughout, since landings are matched to intervals by position. An empty optional means
 * a full listing from the planner, but no change to the plan from cheaper_intervals.
 */
#include "video/media/listing_intervals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zuvo {
namespace {

// An interval without an end runs to the end of the file.
const ListingInterval kEnd = {kPastAnyEndSeconds, std::nullopt};
using Intervals = std::vector<ListingInterval>;

TEST(ListingIntervalsTest, TheEndFirstThenEachGroupOfRangesFromTheLast) {
  const struct {
    const char* name;
    std::vector<ClipRange> ranges;
    // Expected values carry 5 s of margin on both sides: 600 to 640 becomes 595 to 645, while 2 -
    // 5 falls below zero and becomes the before-any-start value.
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
  EXPECT_EQ(read_intervals_arg(intervals), "1000000000.000000%,595.000000%645.000000,-1000000000.000000%9.250000");
  // The same starts, but "+#1" stops each read after one packet, enough to learn where the seek
  // lands.
  EXPECT_EQ(landing_intervals_arg(intervals),
            "1000000000.000000%+#1,595.000000%+#1,-1000000000.000000%+#1");
}

// Intervals read from the keyframe each seek lands on. Few keyframes make them read the same
// stretch again and again: then the reads that overlap are joined, so nothing is read twice.
TEST(ListingIntervalsTest, IntervalsThatWouldReadMoreThanTheWholeFileAreJoined) {
  // A minute's file, ranges at 12, 30 and 48 s.
  const auto intervals = listing_intervals(std::vector<ClipRange>{{12, 13}, {30, 31}, {48, 49}}).value();
  ASSERT_EQ(intervals, (Intervals{kEnd, {43, 54}, {25, 36}, {7, 18}}));
  const struct {
    const char* name;
    // One landing for each interval, the open end included, so three landings for four intervals
    // cannot be used.
    std::vector<double> landings;
    std::optional<Intervals> cheaper;
  } cases[] = {
      {"a keyframe every second: as planned", {59, 42, 24, 6}, std::nullopt},
      {"keyframes 10 s apart read 58 s of 60: as planned", {50, 40, 20, 0}, std::nullopt},
      {"keyframes at 0 and 40: the two first and the two last joined", {40, 40, 0, 0}, Intervals{{43, std::nullopt}, {7, 36}}},
      {"one keyframe: one read of the whole file", {0, 0, 0, 0}, Intervals{{7, std::nullopt}}},
      {"a landing FFprobe did not give", {0, 0, 0}, std::nullopt},
  };
  for (const auto& c : cases) {
    // With landings 40, 40, 0, 0 the reads are 20 + 14 + 36 + 18 = 88 s, over the file's 60, so
    // those sharing a stretch are joined.
    EXPECT_EQ(cheaper_intervals(intervals, c.landings, 60), c.cheaper) << c.name;
  }
}

}  // namespace
}  // namespace zuvo
