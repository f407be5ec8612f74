#include "video/broll/broll_read_plan.h"

#include <gtest/gtest.h>

namespace zuvo {
namespace {

TEST(BrollReadPlanTest, NumbersAsFfmpegReadsThem) {
  const struct {
    std::string text;
    std::optional<std::int64_t> micros;
  } decimals[] = {
      {"0.000000", 0},          {"1.4", 1'400'000},  {"-0.021333", -21'333}, {"12", 12'000'000},
      {"1799.999999", 1'799'999'999}, {"N/A", std::nullopt}, {"1.1234567", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : decimals) EXPECT_EQ(decimal_micros(c.text), c.micros) << c.text;


  // Halves go away from zero, on both sides of it.
  EXPECT_EQ(rescale_nearest(5, 1, 10), 1);
  EXPECT_EQ(rescale_nearest(-5, 1, 10), -1);
  EXPECT_EQ(rescale_nearest(14, 1, 10), 1);
  EXPECT_EQ(rescale_nearest(-16, 1, 10), -2);
  // Microseconds to ticks of 1/15360 s: 1.5 s is 23040 ticks; a product past 64 bits still rounds.
  EXPECT_EQ(rescale_nearest(1'500'000, 15360, 1'000'000), 23040);
  EXPECT_EQ(rescale_nearest(1'000'000'000'000'000, 90000, 1'000'000), 90'000'000'000'000);
}

TEST(BrollReadPlanTest, PicturesRunFromStartToEndAndStopBeforeTheNextWindow) {
  const ExactFrameRate pal{25, 1};
  const ExactFrameRate ntsc{30'000, 1001};
  const struct {
    std::vector<BrollPlacement> placements;
    ExactFrameRate rate;
    std::uint64_t first_window;
  } cases[] = {
      // 1 s at 25 fps: pictures at 0, 0.04 ... 1.0, the one on the end included.
      {{{0.5, 1.5, 2}}, pal, 26},
      // Touching the next window, the picture on the end would share its time with the next one's first.
      {{{0.5, 1.5, 2}, {1.5, 2.5, 0}}, pal, 25},
      // A gap of one picture keeps it.
      {{{0.5, 1.5, 2}, {1.54, 2.5, 0}}, pal, 26},
      // 1.37 s holds 34.25 picture lengths: pictures 0 to 34.
      {{{3.03, 4.4, 0.7}}, pal, 35},
      // 1 s at 29.97 fps holds 29.97 picture lengths: pictures 0 to 29.
      {{{1, 2, 0}}, ntsc, 30},
      // A next window that starts within the check's microsecond before this one's end.
      {{{0, 1, 0}, {0.999999, 2, 0}}, pal, 25},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window_pictures(c.placements, 0, c.rate), c.first_window)
        << c.placements[0].start_seconds << " " << c.placements[0].end_seconds;
  }
}

TEST(BrollReadPlanTest, WindowsLieApartOnTheListsTimeline) {
  // A 1/15360 s video stream starting with the file; two windows, the second from far into the B-roll.
  const BrollSourceTiming timing{1, 15360, 0, 0, 0, false, {}};
  const std::vector<BrollPlacement> placements = {{0.5, 1.5, 2}, {2, 3, 600}};
  const BrollReadPlan plan = plan_broll_reads(placements, timing, {25, 1});
  EXPECT_EQ(broll_concat_list(plan, "b-roll"),
            "ffconcat version 1.0\n"
            // First pictures, then room for everything decoded before the window's seek point.
            "file b-roll\noutpoint 0.500000\nduration 3.500000\n"
            "file b-roll\ninpoint 2.000000\noutpoint 4.000000\nduration 3.000000\n"
            "file b-roll\noutpoint 0.500000\nduration 601.500000\n"
            "file b-roll\ninpoint 600.000000\noutpoint 602.000000\nduration 3.000000\n"
            "file b-roll\noutpoint 0.500000\nduration 1.500000\n");
  ASSERT_EQ(plan.windows.size(), 2u);
  // The first window's entry starts 3.5 s in: a frame at B-roll 2.0 s lies at 3.5 s, tick 53760.
  EXPECT_EQ(plan.windows[0].first_pts, 53760);
  // Its entry's frames end before 6.5 - 0.5 s; the first pictures after it start at 6.5 s.
  EXPECT_EQ(plan.windows[0].closing_pts, 92160);
  EXPECT_EQ(plan.windows[0].read_end_pts, 115200);
  // 3.5 + 3 + 601.5 s.
  EXPECT_EQ(plan.windows[1].first_pts, 9'338'880);
  EXPECT_EQ(plan.windows[0].pictures, 26u);
  EXPECT_EQ(plan.windows[1].pictures, 26u);
}

TEST(BrollReadPlanTest, AWindowStartingInsideAStillIsReadFromTheStill) {
  const BrollSourceTiming timing{1, 15360, 0, 0, 0, false, {}};
  // The second window's B-roll start, 2 s, falls inside a still from 1.2 s (tick 18432), whose
  // frame before starts at 1 s; the first window starts on a frame.
  const std::vector<BrollPlacement> placements = {{0.5, 1.5, 5}, {2, 3, 2}};
  const BrollReadPlan plan = plan_broll_reads(placements, timing, {25, 1}, {std::nullopt, BrollStill{18432, 16896}});
  EXPECT_EQ(broll_concat_list(plan, "b-roll"),
            "ffconcat version 1.0\n"
            "file b-roll\noutpoint 0.500000\nduration 6.500000\n"
            "file b-roll\ninpoint 5.000000\noutpoint 7.000000\nduration 3.000000\n"
            "file b-roll\noutpoint 0.500000\nduration 3.500000\n"
            // Read from the still on, the window's length and tail after its B-roll start.
            "file b-roll\ninpoint 1.200000\noutpoint 4.000000\nduration 3.800000\n"
            "file b-roll\noutpoint 0.500000\nduration 1.500000\n");
  ASSERT_EQ(plan.windows.size(), 2u);
  EXPECT_FALSE(plan.windows[0].still_fence_pts);
  // The entry starts at 13 s, so the file's 1.2 s lies at 13 s and its 2 s at 13.8 s; the
  // fence at its 1.1 s, 12.9 s.
  EXPECT_EQ(plan.windows[1].first_pts, 211968);
  EXPECT_EQ(plan.windows[1].still_fence_pts, 198144);
  EXPECT_EQ(plan.windows[1].closing_pts, 250368);
  EXPECT_EQ(plan.windows[1].pictures, 26u);
  // Without stills the plan is the plain one.
  EXPECT_EQ(broll_concat_list(plan_broll_reads(placements, timing, {25, 1}, {std::nullopt, std::nullopt}), "b-roll"),
            broll_concat_list(plan_broll_reads(placements, timing, {25, 1}), "b-roll"));
}

TEST(BrollReadPlanTest, AClockCoarserThanAPictureIsDividedAndWindowsFallBetweenItsTicks) {
  // An AVI slide talk: a tick of 3 s, a slide a tick. At 30 fps the plan counts in 1/120 s.
  const BrollSourceTiming timing{3, 1, 0, 0, 0, false, {}};
  // The second window reads from 7.5 s, inside the slide from 6 s (tick 2), fenced at 4.5 s.
  const BrollReadPlan plan = plan_broll_reads({{1, 3, 0.5}, {6, 8, 7.5}}, timing, {30, 1},
                                              {BrollStill{0, 0}, BrollStill{2, 2}});
  EXPECT_EQ(plan.refine, 360);
  EXPECT_EQ(plan.clock(), (TimeBase{1, 120}));
  ASSERT_EQ(plan.windows.size(), 2u);
  // The entry starts at 15.5 s and reads from the slide's 6 s: FFmpeg moves its frames by
  // 9.5 s, rounded to whole 3 s ticks (9 s), so the slide lies at 15 s and the B-roll's 7.5 s
  // half a slide later, between two ticks of the B-roll's own.
  EXPECT_EQ(plan.entries[3].inpoint_us, 6'000'000);
  EXPECT_EQ(plan.windows[1].still_fence_pts, 15 * 120);
  EXPECT_EQ(plan.windows[1].first_pts, 16 * 120 + 60);
}

TEST(BrollReadPlanTest, ReadsLeaveRoomForReorderedFramesAndMoveWithTheListsStart) {
  BrollSourceTiming timing{1, 15360, 0, 0, 0, false, {}};
  const std::vector<BrollPlacement> placements = {{0.5, 1.5, 2}};
  const BrollReadPlan plain = plan_broll_reads(placements, timing, {25, 1});
  timing.reorder_room_us = 12'000'000;
  BrollReadPlan reordered = plan_broll_reads(placements, timing, {25, 1});
  // Each entry lasts the room longer; where frames are told apart is kept as near its entry.
  ASSERT_EQ(reordered.entries.size(), plain.entries.size());
  for (std::size_t i = 0; i < plain.entries.size(); ++i) {
    EXPECT_EQ(reordered.entries[i].duration_us, plain.entries[i].duration_us + 12'000'000) << i;
  }
  EXPECT_EQ(reordered.lead_read_end_pts, plain.lead_read_end_pts);
  EXPECT_EQ(reordered.windows[0].first_pts - plain.windows[0].first_pts, 12 * 15360);
  EXPECT_EQ(reordered.windows[0].closing_pts - reordered.windows[0].first_pts,
            plain.windows[0].closing_pts - plain.windows[0].first_pts + 12 * 15360);
  // A list that FFmpeg reads as starting 21.333 ms early moves every time 328 ticks later.
  const BrollReadPlan before = reordered;
  move_by_list_start(reordered, timing, -21'333);
  EXPECT_EQ(reordered.lead_read_end_pts, before.lead_read_end_pts + 328);
  EXPECT_EQ(reordered.windows[0].first_pts, before.windows[0].first_pts + 328);
  EXPECT_EQ(reordered.windows[0].closing_pts, before.windows[0].closing_pts + 328);
  EXPECT_EQ(reordered.windows[0].read_end_pts, before.windows[0].read_end_pts + 328);
}

TEST(BrollReadPlanTest, AFileThatStartsLateIsReadFromItsOwnStart) {
  // Timestamps start at 1.4 s, the picture 0.1 s after the sound; 1/90000 s ticks; a whole
  // read counts from the file's start.
  const BrollSourceTiming timing{1, 90000, 1'400'000, 1'500'000, 1'400'000, false, {}};
  const BrollReadPlan plan = plan_broll_reads({{0, 1, 5}}, timing, {25, 1});
  EXPECT_EQ(broll_concat_list(plan, "b-roll"),
            "ffconcat version 1.0\n"
            "file b-roll\noutpoint 2.000000\nduration 6.600000\n"
            "file b-roll\ninpoint 6.400000\noutpoint 8.400000\nduration 3.000000\n"
            "file b-roll\noutpoint 2.000000\nduration 1.600000\n");
  // A frame 5 s after the file's start sits on the list at 6.6 s: 594000 ticks.
  EXPECT_EQ(plan.windows[0].first_pts, 594'000);
}

TEST(BrollReadPlanTest, AContainerThatSeeksToAnyTimestampIsReadFromTheKeyframeBefore) {
  // An MPEG stream timed from its video's start at 1.5 s; keyframes shown at 1.5, 3.5 and 5.5 s,
  // each decoded 0.1 s before.
  BrollSourceTiming timing{1, 90000, 1'400'000, 1'500'000, 1'500'000, false, {}};
  timing.keyframes_listed = true;
  timing.keyframes = {{1'500'000, 1'400'000}, {3'500'000, 3'400'000}, {5'500'000, 5'400'000}};
  const BrollReadPlan plan = plan_broll_reads({{0, 1, 3}, {1, 2, 4}, {2, 3, 0}}, timing, {25, 1});
  const auto inpoint = [&](std::size_t entry) { return plan.entries[entry].inpoint_us.value(); };
  // Windows from 4.5 s and 5.5 s of the file's clock: the keyframes shown at 3.5 and 5.5 s,
  // sought by their decoding times; from 1.5 s, the first keyframe.
  EXPECT_EQ(inpoint(1), 3'400'000);
  EXPECT_EQ(inpoint(3), 5'400'000);
  EXPECT_EQ(inpoint(5), 1'400'000);
  // The entry reads on from its seek point to the window's end and a second past it.
  EXPECT_EQ(plan.entries[1].outpoint_us, 6'500'000);
  EXPECT_EQ(plan.entries[1].duration_us, 1'100'000 + 1'000'000 + 1'000'000 + 1'000'000);
  // A frame 3 s after the video's start lies on the list 1.1 s after the entry's start.
  EXPECT_EQ(plan.windows[0].first_pts, (plan.entries[0].duration_us + 1'100'000) * 9 / 100);

  // Before the first keyframe shown there is none to start from: the read starts before the file.
  BrollSourceTiming late = timing;
  late.keyframes = {{3'500'000, 3'400'000}};
  EXPECT_EQ(plan_broll_reads({{0, 1, 0.5}}, late, {25, 1}).entries[1].inpoint_us, 400'000);

  // Containers whose seeks land on keyframes seek to the window itself.
  BrollSourceTiming indexed{1, 15360, 0, 0, 0, false, {}};
  EXPECT_EQ(plan_broll_reads({{0, 1, 0.5}}, indexed, {25, 1}).entries[1].inpoint_us, 500'000);
}

}  // namespace
}  // namespace zuvo
