/*
 * Checks the text of the FFmpeg filter graphs for kept ranges, and the rules for audio joins and
 * fades, without running FFmpeg. Ranges are first snapped to a frame grid built here, and the
 * graph is then made from the snapped ranges and that same grid. Filter counts are compared
 * between one range and thousands, while the other tests compare exact strings, refusals and fade
 * lengths.
 */
#include "video/keep_range/filter_graphs.h"

#include <gtest/gtest.h>

#include <limits>

namespace zuvo {
namespace {

constexpr double kThirtyFpsFrame = 1.0 / 30;

// Frame k of a 30 fps input starts at k / 30.
FrameGrid grid_of(std::size_t frames) {
  FrameGrid grid;
  for (std::size_t k = 0; k < frames; ++k) grid.frame_starts_seconds.push_back(static_cast<double>(k) / 30);
  // The grid ends where the last frame stops showing, one frame after its start: 3 frames start at
  // 0, 1/30 and 2/30 and end at 0.1.
  grid.end_seconds = static_cast<double>(frames) / 30;
  return grid;
}

// The filters of a graph: what its ";" and "," separate outside quoted expressions.
std::size_t filter_count(const std::string& graph) {
  // Separators stand between filters, so there is one filter more than separators.
  std::size_t count = 1;
  bool quoted = false;
  for (const char c : graph) {
    // Commas inside quotes part the arguments of an expression, not filters, and their number may
    // grow with the ranges.
    if (c == '\'') quoted = !quoted;
    if (!quoted && (c == ';' || c == ',')) ++count;
  }
  return count;
}

TEST(KeepRangeGraphTest, TheGraphHasAsManyFiltersForThousandsOfRangesAsForOne) {
  const FrameGrid grid = grid_of(200000);
  std::vector<ClipRange> many;
  // The last range ends at 2999 * 2 + 1 = 5999 s, inside the grid's 200000 / 30, about 6667 s.
  for (int i = 0; i < 3000; ++i) many.push_back({i * 2.0, i * 2.0 + 1.0});
  const auto one_cut = snap_to_frame_grid(std::vector<ClipRange>{{1, 2}}, grid, kThirtyFpsFrame);
  const auto many_cut = snap_to_frame_grid(many, grid, kThirtyFpsFrame);
  ASSERT_TRUE(one_cut.ok() && many_cut.ok());
  const std::vector<RangeRead> one_read = {{{}, 0, 1}};
  const std::vector<RangeRead> all_read = {{{}, 0, many_cut->size()}};
  const std::string one = keep_ranges_filter_graph(*one_cut, grid, kThirtyFpsFrame, one_read, true, 90, std::nullopt);
  const std::string thousands = keep_ranges_filter_graph(*many_cut, grid, kThirtyFpsFrame, all_read, true, 90, std::nullopt);
  EXPECT_EQ(filter_count(one), filter_count(thousands));
  // The spliced audio passes through; the picture is turned upright after the cut.
  EXPECT_TRUE(thousands.ends_with(",transpose=cclock[outv];[1:a]anull[outa]")) << thousands.substr(0, 200);
  EXPECT_TRUE(keep_ranges_filter_graph(*one_cut, grid, kThirtyFpsFrame, one_read, false, 0, VideoRotation::rotate180)
                  .ends_with(",hflip,vflip[outv]"));
  EXPECT_EQ(audio_context_filter_graph(), "[0:a]anull[outa]");
}

// The two functions turn in opposite senses: an input rotation of 90 gives cclock, while a baked
// clockwise90 gives clock. Confusing them leaves the picture upside down.
TEST(KeepRangeGraphTest, RotationSuffixes) {
  EXPECT_EQ(input_rotation_filter(0), "");
  EXPECT_EQ(input_rotation_filter(90), ",transpose=cclock");
  EXPECT_EQ(input_rotation_filter(-90), ",transpose=clock");
  EXPECT_EQ(input_rotation_filter(180), ",hflip,vflip");
  EXPECT_EQ(input_rotation_filter(-180), ",hflip,vflip");
  EXPECT_EQ(baked_rotation_filter(std::nullopt), "");
  EXPECT_EQ(baked_rotation_filter(VideoRotation::clockwise90), ",transpose=clock");
  EXPECT_EQ(baked_rotation_filter(VideoRotation::counter_clockwise90), ",transpose=cclock");
  EXPECT_EQ(baked_rotation_filter(VideoRotation::rotate180), ",hflip,vflip");
}

TEST(KeepRangeGraphTest, CrossfadeJoinRefusals) {
  // Every ordered comparison with NaN is false, so a test for "zero or less" alone would let it
  // through.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::vector<ClipRange> ranges;
    std::vector<double> crossfades;
    const char* message;
  } cases[] = {
      {{{0, 1}, {2, 3}}, {}, "wrong join count"},
      {{{0, 1}}, {0.1}, "wrong join count"},
      {{{0, 1}, {2, 3}}, {0}, "crossfade duration must be positive"},
      {{{0, 1}, {2, 3}}, {nan}, "crossfade duration must be positive"},
      {{{0, 1}, {1.02, 3}}, {0.03},
       "an edit removes only 0.0200s, which is shorter than the requested 0.0300s audio crossfade"},
  };
  for (const auto& c : cases) {
    const auto checked = check_crossfade_joins(c.ranges, c.crossfades);
    ASSERT_FALSE(checked.ok()) << c.message;
    EXPECT_EQ(checked.error().single_line(), c.message);
  }
  // A gap equal to the crossfade, give or take a microsecond of float error, is enough.
  EXPECT_TRUE(check_crossfade_joins({{0, 1}, {1.0299995, 2}}, {0.03}).ok());
  // Joins lie between ranges, so a single range needs no crossfade at all.
  EXPECT_TRUE(check_crossfade_joins({{2, 3}}, {}).ok());
}

// At speed 2 a 5 ms fade becomes 2.5 ms. The second range lasts 0.0078125 s, so its fade is first
// cut to 0.00390625 s and then halved by the speed to 0.001953125 s.
TEST(KeepRangeGraphTest, AppliedFades) {
  // Each range's fade is capped at half its length, then moved to the output clock.
  EXPECT_EQ(applied_fade_seconds({{0, 2}, {3, 3.0078125}}, 2, 5), (std::vector<double>{0.0025, 0.001953125}));
  EXPECT_EQ(applied_fade_seconds({{0, 2}}, 1, 0), (std::vector<double>{0}));
}

}  // namespace
}  // namespace zuvo
