#include "video/broll/broll_stills.h"

#include <gtest/gtest.h>

namespace zuvo {
namespace {

// A 1/15360 s video stream starting with the file: a 30 fps frame is 512 ticks.
const BrollSourceTiming kTiming{1, 15360, 0, 0, 0, false, {}};
constexpr double kNominal = 1.0 / 30;

// 30 fps up to 1 s, a still from 1 s to 3 s, three frames, a still from 3.1 s to 6 s, a frame.
FrameGrid screen_grid() {
  FrameGrid grid;
  for (int n = 0; n <= 30; ++n) grid.frame_starts_seconds.push_back(n * 512 / 15360.0);
  for (const int ticks : {46080, 46592, 47104, 47616, 92160}) grid.frame_starts_seconds.push_back(ticks / 15360.0);
  grid.end_seconds = 92672 / 15360.0;
  grid.time_base = {1, 15360};
  return grid;
}

TEST(BrollStillsTest, AWindowStartingInsideAStillShowsItByTheCutsRule) {
  const FrameGrid grid = screen_grid();
  const struct {
    std::string name;
    BrollPlacement placement;
    std::optional<BrollStill> still;
  } cases[] = {
      {"between two frames of a steady stretch", {0, 1, 0.51}, std::nullopt},
      {"on the first frame", {0, 1, 0}, std::nullopt},
      {"on a still's start", {0, 1, 1.0}, std::nullopt},
      // Half-way between the frame before the still (tick 14848) and the still (15360).
      {"inside a still", {0, 1, 1.5}, BrollStill{15360, 15104}},
      {"within a nominal frame of the next frame", {0, 1, 2.98}, std::nullopt},
      {"wholly inside a still", {0, 1, 4.0}, BrollStill{47616, 47360}},
  };
  for (const auto& c : cases) {
    const auto stills = stills_at_window_starts({c.placement}, grid, kTiming, kNominal);
    ASSERT_EQ(stills.size(), 1u);
    EXPECT_EQ(stills[0], c.still) << c.name;
  }
  // Each window alone: the same still is shown again by a later window.
  const auto stills = stills_at_window_starts({{0, 1, 1.5}, {1, 2, 1.6}}, grid, kTiming, kNominal);
  EXPECT_EQ(stills, (std::vector<std::optional<BrollStill>>{BrollStill{15360, 15104}, BrollStill{15360, 15104}}));
}

TEST(BrollStillsTest, WindowsAreListedOnTheFilesClock) {
  // An MPEG stream: the file starts at 1.4 s, its video and so a window's B-roll start at 1.5 s;
  // 1/90000 s ticks. The listing's clock starts with the file.
  const BrollSourceTiming timing{1, 90000, 1'400'000, 1'500'000, 1'500'000, false, {}};
  const std::vector<BrollPlacement> placements = {{0, 1, 5}, {1, 2, 0.5}, {2, 3, 5.5}, {3, 4, 9}};
  const auto ranges = broll_listing_ranges(placements, timing);
  ASSERT_EQ(ranges.size(), 3u);
  const double joined[][2] = {{0.6, 1.6}, {5.1, 6.6}, {9.1, 10.1}};
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    EXPECT_NEAR(ranges[i].start_seconds, joined[i][0], 1e-9) << i;
    EXPECT_NEAR(ranges[i].end_seconds, joined[i][1], 1e-9) << i;
  }

  // The first frame is a still from the video's start (file 1.5 s) to file 3.5 s: its fence stays on it.
  FrameGrid grid;
  grid.frame_starts_seconds = {0.1, 2.1};
  grid.end_seconds = 2.2;
  const auto stills = stills_at_window_starts({{0, 1, 1.0}}, grid, timing, kNominal);
  EXPECT_EQ(stills, (std::vector<std::optional<BrollStill>>{BrollStill{135000, 135000}}));
}

}  // namespace
}  // namespace zuvo
