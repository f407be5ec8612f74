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
  // Spans of 2 s: a whole source's output, a retimed cut's picture, a range.
  const struct {
    std::string stated;
    std::optional<std::string> time_base;
    PacedFor use;
    std::string filters;  // pacing and clock; empty: refused
    ExactFrameRate rate = {};
    std::string_view format_name = "mov,mp4,m4a,3gp,3g2,mj2";
  } cases[] = {
      // An ordinary rate, exactly as stated, so frames on its grid pass unchanged; a whole
      // source under cards holds every last picture to its end and goes back on its clock.
      {"30000/1001", "1/30000", PacedFor::whole_source_on_its_clock,
       ",tpad=stop=-1:stop_mode=clone,fps=30000/1001,trim=end=2.002000,settb=1/30000", {30000, 1001}},
      {"25/1", std::nullopt, PacedFor::whole_source_on_its_clock,
       ",tpad=stop=-1:stop_mode=clone,fps=25/1,trim=end=2.000000,settb=AVTB", {25, 1}},
      {"25/1", "1/15360", PacedFor::whole_source_in_graph, ",fps=25/1,trim=end=2.000000,settb=AVTB", {25, 1}},
      {"25/1", "1/15360", PacedFor::joined_range, ",fps=25/1,trim=end=2.000000,settb=AVTB", {25, 1}},
      // A blended range stays on the pacing's own clock, with a picture past its end.
      {"30000/1001", "1/30000", PacedFor::blended_range,
       ",fps=30000/1001,trim=end=2.002000,tpad=stop=1:stop_mode=clone", {30000, 1001}},
      // A container's clock: the stand-in rate, the last picture held, as its frames do not tell its end.
      {"1000/1", "1/1000", PacedFor::whole_source_in_graph,
       ",tpad=stop=-1:stop_mode=clone,fps=30,trim=end=2.000000,settb=AVTB", {30, 1}},
      {"1000/1", "1/1000", PacedFor::whole_source_on_its_clock,
       ",tpad=stop=-1:stop_mode=clone,fps=30,trim=end=2.000000,settb=1/1000", {30, 1}},
      // One picture a slide: the stand-in rate; its frames tell their ends.
      {"1/3", "1/16384", PacedFor::whole_source_in_graph, ",fps=30,trim=end=2.000000,settb=AVTB", {30, 1}},
      // An AVI slide talk ticks once a slide: a clock coarser than a picture is never kept.
      {"1/3", "3/1", PacedFor::whole_source_on_its_clock,
       ",tpad=stop=-1:stop_mode=clone,fps=30,trim=end=2.000000,settb=1/90000", {30, 1}},
      // Matroska and WebM: the last picture is shown to the file's end, held under B-roll,
      // whatever the rate. A retimed cut holds its last picture to where its picture ends.
      {"30/1", "1/1000", PacedFor::whole_source_in_graph,
       ",tpad=stop=-1:stop_mode=clone,fps=30/1,trim=end=2.000000,settb=AVTB", {30, 1}, kMatroska},
      {"30/1", "1/1000", PacedFor::retimed_cut, ",tpad=stop=-1:stop_mode=clone,fps=30/1,trim=end=2.000000", {30, 1},
       kMatroska},
      {"1000/1", "1/1000", PacedFor::retimed_cut, ",tpad=stop=-1:stop_mode=clone,fps=30,trim=end=2.000000", {30, 1},
       kMatroska},
      // A recording of stills too (a still's copy lasts a frame at its stated rate), and frames
      // that tell their ends, where the sound beside them is padded to.
      {"1/3", "1/16384", PacedFor::retimed_cut, ",tpad=stop=-1:stop_mode=clone,fps=30,trim=end=2.000000", {30, 1}},
      {"30/1", "1/15360", PacedFor::retimed_cut, ",tpad=stop=-1:stop_mode=clone,fps=30/1,trim=end=2.000000",
       {30, 1}},
      // A clock of exactly one picture is kept.
      {"25/1", "1/25", PacedFor::whole_source_on_its_clock,
       ",tpad=stop=-1:stop_mode=clone,fps=25/1,trim=end=2.000000,settb=1/25", {25, 1}},
      {"0/1", std::nullopt, PacedFor::whole_source_in_graph, ""},
      {"0/0", std::nullopt, PacedFor::whole_source_on_its_clock, ""},
  };
  for (const auto& c : cases) {
    const auto pacing = output_pacing(stating(c.stated, c.time_base, c.format_name), c.use, 2);
    if (c.filters.empty()) {
      EXPECT_FALSE(pacing.ok()) << c.stated;
      continue;
    }
    ASSERT_TRUE(pacing.ok()) << c.stated << ": " << pacing.error().single_line();
    EXPECT_EQ(picture_pacing_filters(*pacing) + picture_past_end_filter(*pacing) + picture_clock_filter(*pacing),
              c.filters)
        << c.stated;
    EXPECT_EQ(pacing->frame_rate, c.rate) << c.stated;
  }
  EXPECT_EQ(speed_video_filter(0.75, *output_pacing(stating("30000/1001", "1/30000"), PacedFor::retimed_cut, 2)),
            "setpts=(PTS-STARTPTS)/0.75,tpad=stop=-1:stop_mode=clone,fps=30000/1001,trim=end=2.002000");
  EXPECT_EQ(speed_video_filter(2, *output_pacing(stating("1000/1", "1/1000", kMatroska), PacedFor::retimed_cut, 1)),
            "setpts=(PTS-STARTPTS)/2,tpad=stop=-1:stop_mode=clone,fps=30,trim=end=1.000000");
  for (const auto& [format_name, to_file_end] : {std::pair{std::string_view("matroska,webm"), true},
                                                 {"mov,mp4,m4a,3gp,3g2,mj2", false}, {"avi", false}}) {
    EXPECT_EQ(last_picture_shown_to_file_end(format_name), to_file_end) << format_name;
  }
  // A canvas: its own rate, every picture held, on the pacing's own clock.
  EXPECT_EQ(picture_pacing_filters(canvas_pacing(24, 2)) + picture_clock_filter(canvas_pacing(24, 2)),
            ",tpad=stop=-1:stop_mode=clone,fps=24,trim=end=2.000000");
}

// How many pictures end a span: a whole source every one starting before the output's end
// (what its "-t" keeps), or, when its length was measured from what the file holds, the
// nearest number, as a retimed cut's too.
TEST(PicturePacingTest, ASpanEndsAfterTheCountItsLengthGives) {
  const struct {
    const char* name;
    PacedFor use;
    double span;
    bool measured;
    std::string rate;
    std::int64_t pictures;
  } cases[] = {
      {"a stated length, a picture begun before it", PacedFor::whole_source_on_its_clock, 5.01, false, "30/1", 151},
      {"a stated length on a picture's edge", PacedFor::whole_source_in_graph, 5.0, false, "30/1", 150},
      {"an NTSC rate: 149.85 pictures", PacedFor::whole_source_on_its_clock, 5.0, false, "30000/1001", 150},
      {"a measured length, the nearest", PacedFor::whole_source_on_its_clock, 5.034, true, "30/1", 151},
      {"a measured length rounding up", PacedFor::whole_source_in_graph, 5.02, true, "30/1", 151},
      {"a retimed cut, the nearest", PacedFor::retimed_cut, 2.0166, false, "1/3", 60},
      {"a range, the nearest", PacedFor::joined_range, 0.98, false, "25/1", 25},
  };
  for (const auto& c : cases) {
    MediaInfo source = stating(c.rate, "1/15360", kMatroska);
    if (c.measured) source.stated_duration_seconds = 1e9;
    const auto pacing = output_pacing(source, c.use, c.span);
    ASSERT_TRUE(pacing.ok()) << c.name;
    EXPECT_EQ(pacing->pictures, c.pictures) << c.name;
  }
  EXPECT_EQ(pictures_starting_before(0, {30, 1}), 0);
  EXPECT_EQ(pictures_starting_before(1.0 / 30, {30, 1}), 1);
  EXPECT_EQ(pictures_starting_before(1.001, {30000, 1001}), 30);
  EXPECT_EQ(pictures_starting_before(1.002, {30000, 1001}), 31);
}

// Where a last picture shown to its file's end stops, whatever the header says.
TEST(PicturePacingTest, AHeldLastPictureEndsWhereTheFileRunsTo) {
  const LastPicture last{4.9667, 5.0};
  const struct {
    const char* name;
    double stated;
    std::optional<double> sound_end;
    double end;
  } cases[] = {
      {"a recording whose sound runs to its stated end", 12.0, 12.0, 12.0},
      {"a stated end an audio frame past the sound", 12.02, 12.0, 12.02},
      {"a stated end that no sound backs ends with the sound", 1e9, 5.034, 5.034},
      {"a sound that ends before the picture's own end", 1e9, 4.0, 5.0},
      {"a stated end before the sound's is the file's end", 5.01, 6.0, 5.01},
      {"without sound, a still up to ten seconds", 14.0, std::nullopt, 14.0},
      {"without sound, a forged length stops ten seconds on", 1e9, std::nullopt, 4.9667 + 10},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(held_picture_end(c.stated, last, c.sound_end), c.end) << c.name;
  }
  // Without sound the recording before it may run longer and bound the still instead.
  EXPECT_DOUBLE_EQ(held_picture_end(1e9, {30, 30.04}, std::nullopt), 60);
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
  // A clip's pace holds its last picture where its range's is, and where its frames fill
  // fewer pictures than its join counts for it: 0.6 s of frames are 18 pictures.
  const PicturePacing output{"30", {30, 1}, false, "AVTB"};
  EXPECT_TRUE(range_pacing(output, first_slide, 2.5, 75).hold_last_picture);
  EXPECT_EQ(range_pacing(output, first_slide, 2.5, 75).pictures, 75);
  const RangePicture steady = range_picture_on_grid({0.2, 0.8}, grid, kNominal);
  EXPECT_FALSE(range_pacing(output, steady, 0.6, 18).hold_last_picture);
  EXPECT_TRUE(range_pacing(output, steady, 0.6, 19).hold_last_picture);
}

}  // namespace
}  // namespace zuvo
