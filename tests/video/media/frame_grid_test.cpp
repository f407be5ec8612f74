#include "video/media/frame_grid.h"

#include <gtest/gtest.h>

#include <limits>

namespace zuvo {
namespace {

// Frame k of a constant rate starts at k / rate, computed as the timeline reader does.
FrameGrid constant_grid(int frames, int rate) {
  FrameGrid grid;
  for (int k = 0; k < frames; ++k) grid.frame_starts_seconds.push_back(static_cast<double>(k) / rate);
  grid.end_seconds = static_cast<double>(frames) / rate;
  return grid;
}

TEST(FrameGridTest, RangesMoveOntoTheFramesTheyKeep) {
  const FrameGrid grid = constant_grid(90, 30);  // 3 s at 30 fps
  const struct {
    const char* name;
    std::vector<ClipRange> asked;
    // First frame, end frame and the requested index of each range as cut.
    std::vector<std::tuple<std::size_t, std::size_t, std::size_t>> kept;
  } cases[] = {
      {"on frame boundaries", {{10.0 / 30, 20.0 / 30}}, {{10, 20, 0}}},
      {"six decimals name the frame", {{0.333333, 0.666667}}, {{10, 20, 0}}},
      {"1 ms past the boundaries", {{10.0 / 30 + 0.001, 20.0 / 30 + 0.001}}, {{11, 21, 0}}},
      {"1 ms before them", {{10.0 / 30 - 0.001, 20.0 / 30 - 0.001}}, {{10, 20, 0}}},
      {"shorter than a frame is dropped", {{0.51, 0.52}, {1, 1.5}}, {{30, 45, 1}}},
      {"touching ranges stay touching", {{0.2, 0.5}, {0.5, 0.8}}, {{6, 15, 0}, {15, 24, 1}}},
      {"a range to the media's end takes the last frame", {{2.9, 3.005}}, {{87, 90, 0}}},
  };
  for (const auto& c : cases) {
    const auto cut = snap_to_frame_grid(c.asked, grid, 1.0 / 30);
    ASSERT_TRUE(cut.ok()) << c.name << ": " << cut.error().single_line();
    ASSERT_EQ(cut->size(), c.kept.size()) << c.name;
    for (std::size_t i = 0; i < c.kept.size(); ++i) {
      const auto [first, end, requested] = c.kept[i];
      const GridRange& range = (*cut)[i];
      EXPECT_EQ(range.first_frame, first) << c.name;
      EXPECT_EQ(range.end_frame, end) << c.name;
      EXPECT_EQ(range.requested_index, requested) << c.name;
      EXPECT_EQ(range.cut.start_seconds, grid.frame_starts_seconds[first]) << c.name;
      EXPECT_EQ(range.cut.end_seconds, frame_end_seconds(grid, end - 1)) << c.name;
    }
  }
}

TEST(FrameGridTest, VariableFrameTimesAreKeptAsTheyAre) {
  FrameGrid grid;
  grid.frame_starts_seconds = {0, 0.04, 0.1, 0.25, 0.26};
  grid.end_seconds = 0.3;
  const auto cut = snap_to_frame_grid(std::vector<ClipRange>{{0.05, 0.255}}, grid, 1.0 / 30);
  ASSERT_TRUE(cut.ok());
  ASSERT_EQ(cut->size(), 1u);
  EXPECT_EQ((*cut)[0].cut.start_seconds, 0.1);
  EXPECT_EQ((*cut)[0].cut.end_seconds, 0.26);
  EXPECT_EQ(cut_ranges(*cut)[0].end_seconds, 0.26);
}

// A screen recorder's frames: stills seconds apart, the stream saying 30 fps.
TEST(FrameGridTest, AnEdgeInsideAStillStaysWhereItWasAsked) {
  FrameGrid grid;
  grid.frame_starts_seconds = {0, 2.1, 5, 9.3, 359.0 / 30};
  grid.end_seconds = 12;
  const struct {
    const char* name;
    std::vector<ClipRange> asked;
    // Each range as cut, its frames and its picture span.
    std::vector<std::tuple<ClipRange, std::size_t, std::size_t, ClipRange>> kept;
  } cases[] = {
      {"the still on screen at the start is shown from it", {{1, 8}}, {{{1, 8}, 0, 3, {0, 8}}}},
      {"a range inside one still shows it", {{6, 9}}, {{{6, 9}, 2, 3, {5, 9}}}},
      {"an edge a nominal frame or less before a frame moves onto it",
       {{2.09, 4}, {4.5, 9.28}},
       {{{2.1, 4}, 1, 2, {2.1, 4}}, {{4.5, 9.3}, 2, 3, {4.5, 9.3}}}},
      {"a still playing on into the next range is not shown again",
       {{5.5, 6}, {7, 8}, {8.5, 9.5}},
       {{{5.5, 6}, 2, 3, {5, 6}}, {{7, 8}, 3, 3, {6, 6}}, {{8.5, 9.5}, 3, 4, {8.5, 9.5}}}},
      {"the last still is held to the asked end", {{11.5, 11.9}}, {{{11.5, 11.9}, 3, 4, {9.3, 11.9}}}},
  };
  for (const auto& c : cases) {
    const auto cut = snap_to_frame_grid(c.asked, grid, 1.0 / 30);
    ASSERT_TRUE(cut.ok()) << c.name << ": " << cut.error().single_line();
    ASSERT_EQ(cut->size(), c.kept.size()) << c.name;
    const auto spans = picture_spans(*cut, grid);
    for (std::size_t i = 0; i < c.kept.size(); ++i) {
      const auto [range, first, end, span] = c.kept[i];
      EXPECT_EQ((*cut)[i].cut.start_seconds, range.start_seconds) << c.name << " " << i;
      EXPECT_EQ((*cut)[i].cut.end_seconds, range.end_seconds) << c.name << " " << i;
      EXPECT_EQ((*cut)[i].first_frame, first) << c.name << " " << i;
      EXPECT_EQ((*cut)[i].end_frame, end) << c.name << " " << i;
      EXPECT_EQ(spans[i].start_seconds, span.start_seconds) << c.name << " " << i;
      EXPECT_EQ(spans[i].end_seconds, span.end_seconds) << c.name << " " << i;
    }
  }
  // The threshold, with a nominal frame of 0.1 s: a frame up to two nominal frames long is
  // no still, and its edges move as ever; one of three is, and an edge inside it more than
  // a nominal frame before its end stays.
  const struct {
    const char* name;
    std::vector<double> starts;
    double end;
    double nominal;
    ClipRange asked;
    ClipRange cut;
  } thresholds[] = {
      {"a phone's 45 ms frame", {0, 0.045, 0.09, 0.1}, 0.145, 1.0 / 30, {0.046, 0.095}, {0.09, 0.1}},
      {"a frame of 1.5 nominal frames", {0, 0.1, 0.25, 0.35}, 0.45, 0.1, {0.12, 0.3}, {0.25, 0.35}},
      {"a phone's 30 fps on a stated 240/1 grid", {0, 0.0375, 0.0667, 0.1}, 0.1333, 1.0 / 240, {0.04, 0.09}, {0.0667, 0.1}},
      {"a start in a frame of 3 nominal frames", {0, 0.1, 0.4, 0.5}, 0.6, 0.1, {0.15, 0.45}, {0.15, 0.5}},
      {"an end in a frame of 3 nominal frames", {0, 0.1, 0.4, 0.5}, 0.6, 0.1, {0.05, 0.2}, {0.1, 0.2}},
  };
  for (const auto& c : thresholds) {
    FrameGrid frames;
    frames.frame_starts_seconds = c.starts;
    frames.end_seconds = c.end;
    const auto cut = snap_to_frame_grid(std::vector<ClipRange>{c.asked}, frames, c.nominal);
    ASSERT_TRUE(cut.ok()) << c.name;
    EXPECT_DOUBLE_EQ(cut->front().cut.start_seconds, c.cut.start_seconds) << c.name;
    EXPECT_DOUBLE_EQ(cut->front().cut.end_seconds, c.cut.end_seconds) << c.name;
  }
}

// A start kept inside a still shows the still from there, told apart from the frame before
// it: a listing that lands on the still (a keyframe) holds no frame before it, so it does
// not decide the range, and the whole input is listed instead.
TEST(FrameGridTest, AStartKeptInsideAStillNeedsTheFrameBeforeTheStillListed) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  FrameGrid landed;
  landed.frame_starts_seconds = {14, 599.0 / 30};
  landed.end_seconds = 20;
  landed.listed_spans = std::vector<ClipRange>{{14, kInfinity}};
  FrameGrid before = landed;
  before.frame_starts_seconds = {13.5, 14, 599.0 / 30};
  before.listed_spans = std::vector<ClipRange>{{13.5, kInfinity}};
  const struct {
    const char* name;
    const FrameGrid& grid;
    ClipRange range;
    bool decided;
  } cases[] = {
      {"inside the still the listing landed on", landed, {19.2, 19.8}, false},
      {"a nominal frame before the next frame: the start moves onto it", landed, {19.94, 20}, true},
      {"inside the still with the frame before it listed", before, {19.2, 19.8}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(frame_grid_decides(std::vector<ClipRange>{c.range}, c.grid, 1.0 / 30), c.decided) << c.name;
  }
  // Where it is listed, the still's fence stands midway from that frame.
  EXPECT_DOUBLE_EQ(fence_before_frame(before, 1), 13.75);
  EXPECT_DOUBLE_EQ(fence_before_frame(before, 0), 12.5);
}

TEST(FrameGridTest, ACutThatKeepsNoFrameIsRefused) {
  const auto cut = snap_to_frame_grid(std::vector<ClipRange>{{0.01, 0.02}, {0.51, 0.52}}, constant_grid(30, 30), 1.0 / 30);
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error().single_line(),
            "keep_ranges keep no video frame: a range must hold the start of at least one frame");
  // A file whose frames stop early (cut short after its index) says where they stop.
  const auto past = snap_to_frame_grid(std::vector<ClipRange>{{1.5, 2}, {3, 3.9}}, constant_grid(30, 30), 1.0 / 30);
  ASSERT_FALSE(past.ok());
  EXPECT_EQ(past.error().single_line(), "keep_ranges start after the input's last video frame, which ends at 1 seconds");
}

// Past the last frame a range reaches as far as the sound it holds goes: what is owed (every
// asked end) fails the check of a file that lacks it; what is kept is what the sound holds.
TEST(FrameGridTest, RangesReachPastTheLastFrameAsFarAsTheyHold) {
  const FrameGrid grid = constant_grid(60, 30);  // frames to 2 s
  const std::vector<ClipRange> asked = {{0.5, 1}, {1.5, 3.9}, {3.95, 4}};
  const auto cut = snap_to_frame_grid(asked, grid, 1.0 / 30);
  ASSERT_TRUE(cut.ok());
  ASSERT_EQ(cut->size(), 2u);
  EXPECT_EQ(cut->back().cut.end_seconds, 2);
  const double infinity = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    double held_until;
    std::vector<std::pair<double, double>> reached;
  } cases[] = {
      {"owed: everything asked", infinity, {{0.5, 1}, {1.5, 3.9}, {3.95, 4}}},
      {"sound to 3 s", 3, {{0.5, 1}, {1.5, 3}}},
      {"sound into the last range", 3.98, {{0.5, 1}, {1.5, 3.9}, {3.95, 3.98}}},
      {"no sound past the picture", 2, {{0.5, 1}, {1.5, 2}}},
  };
  for (const auto& c : cases) {
    const auto reached = reach_past_picture(asked, *cut, grid, c.held_until);
    ASSERT_EQ(reached.size(), c.reached.size()) << c.name;
    for (std::size_t i = 0; i < reached.size(); ++i) {
      EXPECT_EQ(reached[i].cut.start_seconds, c.reached[i].first) << c.name << " " << i;
      EXPECT_EQ(reached[i].cut.end_seconds, c.reached[i].second) << c.name << " " << i;
      EXPECT_EQ(reached[i].requested_index, i) << c.name;
    }
    // A range past the last frame keeps no frame of its own.
    if (reached.size() == 3) {
      EXPECT_EQ(reached[2].first_frame, reached[2].end_frame) << c.name;
    }
  }
  // Inside the frames, the ranges reached are the ranges as cut.
  const std::vector<ClipRange> inside = {{0.51, 1.01}};
  const auto kept = snap_to_frame_grid(inside, grid, 1.0 / 30);
  const auto reached = reach_past_picture(inside, *kept, grid, infinity);
  EXPECT_EQ(reached[0].cut.start_seconds, kept->front().cut.start_seconds);
  EXPECT_EQ(reached[0].cut.end_seconds, kept->front().cut.end_seconds);
}

}  // namespace
}  // namespace zuvo
