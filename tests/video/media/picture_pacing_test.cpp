// The one decision of how a render paces its pictures, and the filters it writes.
#include "video/media/picture_pacing.h"

#include <gtest/gtest.h>

namespace zuvo {
namespace {

constexpr std::string_view kMatroska = "matroska,webm";

MediaInfo stating(std::string rate, std::optional<std::string> time_base = std::nullopt,
                  std::string_view format_name = "mov,mp4,m4a,3gp,3g2,mj2") {
  MediaInfo input;
  input.frame_rate = std::move(rate);
  input.video_time_base = std::move(time_base);
  input.format_name = std::string(format_name);
  return input;
}

TEST(PicturePacingTest, EachUseIsPacedWhole) {
  const struct {
    std::string stated;
    std::optional<std::string> time_base;
    PacedFor use;
    std::string filters;  // pacing and clock; empty: refused
    std::string_view format_name = "mov,mp4,m4a,3gp,3g2,mj2";
  } cases[] = {
      // An ordinary rate, exactly as stated, so frames on its grid pass unchanged; captions
      // hold every source's last picture and go back on its clock.
      {"30000/1001", "1/30000", PacedFor::captions, ",tpad=stop=-1:stop_mode=clone,fps=30000/1001,settb=1/30000"},
      {"25/1", std::nullopt, PacedFor::captions, ",tpad=stop=-1:stop_mode=clone,fps=25/1,settb=AVTB"},
      {"25/1", "1/15360", PacedFor::broll, ",fps=25/1,settb=AVTB"},
      {"25/1", "1/15360", PacedFor::transition_clip, ",fps=25/1,settb=AVTB"},
      // A picture transition's clip stays on the pacing's own clock, with a picture past its end.
      {"30000/1001", "1/30000", PacedFor::blended_transition_clip, ",fps=30000/1001,tpad=stop=1:stop_mode=clone"},
      // A container's clock: the stand-in rate, the last picture held, as its frames do not tell its end.
      {"1000/1", "1/1000", PacedFor::broll, ",tpad=stop=-1:stop_mode=clone,fps=30,settb=AVTB"},
      {"1000/1", "1/1000", PacedFor::captions, ",tpad=stop=-1:stop_mode=clone,fps=30,settb=1/1000"},
      // One picture a slide: the stand-in rate; its frames tell their ends.
      {"1/3", "1/16384", PacedFor::broll, ",fps=30,settb=AVTB"},
      // An AVI slide talk ticks once a slide: a clock coarser than a picture is never kept.
      {"1/3", "3/1", PacedFor::captions, ",tpad=stop=-1:stop_mode=clone,fps=30,settb=1/90000"},
      // Matroska and WebM store no frame durations: the last picture is shown to the file's
      // end, held under B-roll and through a speed change, whatever the rate.
      {"30/1", "1/1000", PacedFor::broll, ",tpad=stop=-1:stop_mode=clone,fps=30/1,settb=AVTB", kMatroska},
      {"30/1", "1/1000", PacedFor::speed_change, ",tpad=stop=-1:stop_mode=clone,fps=30/1", kMatroska},
      {"1000/1", "1/1000", PacedFor::speed_change, ",tpad=stop=-1:stop_mode=clone,fps=30", kMatroska},
      {"30/1", "1/15360", PacedFor::speed_change, ",fps=30/1"},
      // A clock of exactly one picture is kept.
      {"25/1", "1/25", PacedFor::captions, ",tpad=stop=-1:stop_mode=clone,fps=25/1,settb=1/25"},
      {"0/1", std::nullopt, PacedFor::broll, ""},
      {"0/0", std::nullopt, PacedFor::captions, ""},
  };
  for (const auto& c : cases) {
    const auto pacing = output_pacing(stating(c.stated, c.time_base, c.format_name), c.use);
    if (c.filters.empty()) {
      EXPECT_FALSE(pacing.ok()) << c.stated;
      continue;
    }
    ASSERT_TRUE(pacing.ok()) << c.stated << ": " << pacing.error().single_line();
    EXPECT_EQ(picture_pacing_filters(*pacing) + picture_past_end_filter(*pacing) + picture_clock_filter(*pacing),
              c.filters)
        << c.stated;
    EXPECT_EQ(exact_frame_rate(pacing->rate), pacing->frame_rate) << c.stated;
  }
  // A speed change ends its pictures where the cut's picture ends wherever the last picture
  // is held or is a still's copy.
  EXPECT_TRUE(output_pacing(stating("30/1", "1/1000", kMatroska), PacedFor::speed_change)->ends_at_picture_end);
  EXPECT_TRUE(output_pacing(stating("1/3", "1/16384"), PacedFor::speed_change)->ends_at_picture_end);
  EXPECT_FALSE(output_pacing(stating("30/1", "1/15360"), PacedFor::speed_change)->ends_at_picture_end);
  EXPECT_EQ(speed_video_filter(0.75, *output_pacing(stating("30000/1001", "1/30000"), PacedFor::speed_change)),
            "setpts=(PTS-STARTPTS)/0.75,fps=30000/1001");
  EXPECT_EQ(speed_video_filter(2, *output_pacing(stating("1000/1", "1/1000", kMatroska), PacedFor::speed_change)),
            "setpts=(PTS-STARTPTS)/2,tpad=stop=-1:stop_mode=clone,fps=30");
  for (const auto& [format_name, to_file_end] : {std::pair{std::string_view("matroska,webm"), true},
                                                 {"mov,mp4,m4a,3gp,3g2,mj2", false}, {"avi", false}}) {
    EXPECT_EQ(last_picture_shown_to_file_end(format_name), to_file_end) << format_name;
  }
  // A canvas: its own rate, every picture held, on the pacing's own clock.
  EXPECT_EQ(picture_pacing_filters(canvas_pacing(24)) + picture_clock_filter(canvas_pacing(24)),
            ",tpad=stop=-1:stop_mode=clone,fps=24");
}

TEST(PicturePacingTest, ACutKeepsItsFramesOnAClockNoCoarserThanAPicture) {
  const struct {
    TimeBase stream;
    std::string stated;
    TimeBase kept;
  } cases[] = {
      {{1, 15360}, "30/1", {1, 15360}},
      {{1, 25}, "25/1", {1, 25}},
      // 3 s ticks under the stand-in's 30 pictures a second.
      {{3, 1}, "1/3", kFinePictureClock},
      {{1, 10}, "30/1", kFinePictureClock},
      // No rate to tell: the stream's own.
      {{3, 1}, "0/0", {3, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kept_picture_clock(c.stream, stating(c.stated)), c.kept) << c.stream.fraction_text();
    EXPECT_EQ(kept_picture_clock_prefix(c.stream, stating(c.stated)),
              c.kept == c.stream ? "" : "settb=" + c.kept.fraction_text() + ",")
        << c.stream.fraction_text();
  }
}

// A screen recording: 30 fps to 1 s, a still from 1 s to 4 s, 30 fps to 4.5 s, a still to the end at 8 s.
FrameGrid screen_grid() {
  FrameGrid grid;
  for (int n = 0; n < 30; ++n) grid.frame_starts_seconds.push_back(n / 30.0);
  grid.frame_starts_seconds.push_back(1);
  for (int n = 0; n < 15; ++n) grid.frame_starts_seconds.push_back(4 + n / 30.0);
  grid.frame_starts_seconds.push_back(4.5);
  grid.end_seconds = 8;
  return grid;
}

TEST(PicturePacingTest, ARangeStartsWithThePictureOnScreenAndHoldsWhatItMustShowToItsEnd) {
  constexpr double kNominal = 1.0 / 30;
  const struct {
    std::string name;
    ClipRange range;
    std::optional<double> held_until;
    std::optional<double> still_start;
    double fence;
    bool held;
    double cut_end;
  } cases[] = {
      // Inside a still: shown from the range's start, fenced halfway from the frame before.
      {"inside a still, ending inside it", {1.5, 3.5}, std::nullopt, 1, (29 / 30.0 + 1) / 2, true, 3.5},
      // Ending where the next picture begins: the still must still be shown to the end.
      {"ending where the next picture begins", {1.5, 4}, std::nullopt, 1, (29 / 30.0 + 1) / 2, true, 4},
      // Within a nominal frame of the next picture the end moves onto it.
      {"ending a hundredth before it", {1.5, 3.99}, std::nullopt, 1, (29 / 30.0 + 1) / 2, true, 4},
      // Steady frames fill the range by themselves.
      {"on steady frames", {0.2, 0.8}, std::nullopt, std::nullopt, 0, false, 0.8},
      {"from steady frames into a still's start", {0.5, 1}, std::nullopt, std::nullopt, 0, false, 1},
      // The first frame is fenced at its own start.
      {"inside the first frame", {0.01, 0.5}, std::nullopt, std::nullopt, 0, false, 0.5},
      // The last frame is held to the picture's end, or past it as far as asked and allowed.
      {"to the end", {5, 8}, std::nullopt, 4.5, (4 + 14 / 30.0 + 4.5) / 2, true, 8},
      {"past the picture, as far as the sound", {5, 9}, 8.5, 4.5, (4 + 14 / 30.0 + 4.5) / 2, true, 8.5},
      {"wholly past the picture, under its sound", {8.5, 9}, 9.5, 4.5, (4 + 14 / 30.0 + 4.5) / 2, true, 9},
  };
  const FrameGrid grid = screen_grid();
  for (const auto& c : cases) {
    const RangePicture picture = range_picture_on_grid(c.range, grid, kNominal, c.held_until);
    ASSERT_TRUE(picture.cut) << c.name;
    EXPECT_EQ(picture.still_start_seconds, c.still_start) << c.name;
    if (c.still_start) {
      EXPECT_DOUBLE_EQ(picture.still_fence_seconds, c.fence) << c.name;
    }
    EXPECT_EQ(picture.held_to_end, c.held) << c.name;
    EXPECT_DOUBLE_EQ(picture.cut->end_seconds, c.cut_end) << c.name;
  }
  // A range that keeps no frame, nor any sound to hold one under, keeps the defaults.
  EXPECT_FALSE(range_picture_on_grid({8.5, 9}, grid, kNominal).cut);
  EXPECT_FALSE(range_picture_on_grid({0.505, 0.51}, grid, kNominal).cut);
  // The still's own start fences the first frame.
  FrameGrid slides;
  slides.frame_starts_seconds = {0, 3, 6, 9};
  slides.end_seconds = 12;
  const RangePicture first_slide = range_picture_on_grid({0.5, 3}, slides, kNominal);
  EXPECT_EQ(first_slide.still_start_seconds, 0);
  EXPECT_EQ(first_slide.still_fence_seconds, 0);
  EXPECT_TRUE(first_slide.held_to_end);
  // A clip's pace holds its last picture where its range's is.
  const PicturePacing output{"30", {30, 1}, false, "AVTB"};
  EXPECT_TRUE(range_pacing(output, first_slide).hold_last_picture);
  EXPECT_FALSE(range_pacing(output, range_picture_on_grid({0.2, 0.8}, grid, kNominal)).hold_last_picture);
}

}  // namespace
}  // namespace zuvo
