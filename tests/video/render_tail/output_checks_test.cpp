#include "video/render_tail/output_checks.h"

#include <gtest/gtest.h>

#include "support/float_limits.h"

namespace zuvo {
namespace {

using testing::kNan;
using testing::kInf;

MediaInfo picture(std::optional<std::uint64_t> width, std::optional<std::uint64_t> height, std::int16_t rotation) {
  MediaInfo info;
  info.has_video = true;
  if (width) info.width = U64(*width);
  if (height) info.height = U64(*height);
  info.display_rotation_degrees = rotation;
  return info;
}

TEST(OutputChecksTest, RenderedOrientation) {
  const struct {
    MediaInfo input;
    MediaInfo output;
    std::optional<VideoRotation> baked;
    const char* message;  // empty: accepted
  } cases[] = {
      {picture(320, 240, 0), picture(320, 240, 0), std::nullopt, ""},
      {picture(320, 240, 90), picture(240, 320, 0), std::nullopt, ""},
      {picture(320, 240, -90), picture(240, 320, 0), std::nullopt, ""},
      {picture(320, 240, 180), picture(320, 240, 0), std::nullopt, ""},
      // A baked quarter turn cancels the metadata's: the picture keeps its stored shape.
      {picture(320, 240, 90), picture(320, 240, 0), VideoRotation::clockwise90, ""},
      {picture(320, 240, 0), picture(240, 320, 0), VideoRotation::counter_clockwise90, ""},
      {picture(320, 240, 90), picture(320, 240, 0), std::nullopt,
       "rendered video orientation mismatch: expected 240x320, got 320x240"},
      {picture(320, 240, 90), picture(240, 320, -90), std::nullopt,
       "rendered video retained a -90 degree display matrix instead of baking orientation into its pixels"},
      {picture(320, std::nullopt, 0), picture(320, 240, 0), std::nullopt,
       "rendered video orientation mismatch: expected 320xunknown, got 320x240"},
      {picture(std::nullopt, std::nullopt, 0), picture(std::nullopt, std::nullopt, 0), std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const auto checked = check_rendered_orientation(c.input, c.output, c.baked);
    if (std::string(c.message).empty()) {
      EXPECT_TRUE(checked.ok()) << checked.error().single_line();
    } else {
      ASSERT_FALSE(checked.ok()) << c.message;
      EXPECT_EQ(checked.error().single_line(), c.message);
    }
  }
}

TEST(OutputChecksTest, RetimedDurationTolerance) {
  MediaInfo input;
  input.has_audio = true;
  MediaInfo output = input;
  // Two ranges of 10 s at half speed on a 30 fps input: 20 s within 4 / 30 / 0.5 + 0.1 s.
  const std::vector<ClipRange> ranges = {{0, 4}, {5, 11}};
  output.duration_seconds = 20.1;
  EXPECT_TRUE(retimed_duration_matches(input, output, ranges, 0.5, 30));
  output.duration_seconds = 20.36;
  EXPECT_TRUE(retimed_duration_matches(input, output, ranges, 0.5, 30));
  output.duration_seconds = 20.5;
  EXPECT_FALSE(retimed_duration_matches(input, output, ranges, 0.5, 30));
  output.duration_seconds = 19.6;
  EXPECT_FALSE(retimed_duration_matches(input, output, ranges, 0.5, 30));
  output.duration_seconds = 20;
  output.has_audio = false;
  EXPECT_FALSE(retimed_duration_matches(input, output, ranges, 0.5, 30));
}

TEST(OutputChecksTest, RenderedOutputAgainstWhatWasAsked) {
  // Within half a second plus one frame per segment; the audio where the input had some.
  const ExpectedOutput cut_short_input{3.9, 1, 1.0 / 25, true, std::nullopt};
  const ExpectedOutput ten_ranges{10, 10, 1.0 / 25, false, std::nullopt};
  // A 2 s cut whose picture's length is checked: within a frame (at least 1/24 s) and 5 ms
  // of it, where the container states it.
  const ExpectedOutput picture_of_two{2, 1, 1.0 / 30, true, 2.0};
  // Two clips joined by a dissolve, whose pictures the render counted (172 at 30 fps): within
  // half a picture, so a picture too many or too few is refused.
  const ExpectedOutput joined_clips{5.733, 2, 1.0 / 30, true, 172.0 / 30, 2, 1.0 / 60};
  const struct {
    ExpectedOutput expected;
    double found_seconds;
    bool found_audio;
    const char* message;  // empty: accepted
    std::optional<double> found_picture_seconds = std::nullopt;
  } cases[] = {
      {cut_short_input, 3.9, true, ""},
      {cut_short_input, 3.9 - 0.54 + 1e-9, true, ""},
      {cut_short_input, 3.9 + 0.54 + 1e-9 + 0.001, true,
       "rendered output duration mismatch: expected 3.9 seconds, found 4.441 seconds"},
      {cut_short_input, 2.0433564, true, "rendered output duration mismatch: expected 3.9 seconds, found 2.043 seconds"},
      {{1000, 1, 1.0 / 25, true, std::nullopt}, 4.04, true, "rendered output duration mismatch: expected 1000 seconds, found 4.04 seconds"},
      {cut_short_input, 3.9, false, "rendered output has no audio stream, but the input's audio was to be kept"},
      {ten_ranges, 10.89, false, ""},
      {ten_ranges, 9.11, false, ""},
      {ten_ranges, 10.91, false, "rendered output duration mismatch: expected 10 seconds, found 10.91 seconds"},
      {ten_ranges, kNan, false, "rendered output duration mismatch: expected 10 seconds, found no duration"},
      {picture_of_two, 2.001, true, "", 2.000313},
      {picture_of_two, 2.001, true, "", 2 - 1.0 / 30 - 0.004},
      {picture_of_two, 2.001, true, "", std::nullopt},
      // A last frame written for the input's average frame spacing: within the output's slack.
      {picture_of_two, 2.401, true, "rendered picture length mismatch: expected 2 seconds, found 2.4 seconds", 2.4},
      {picture_of_two, 2.001, true, "rendered picture length mismatch: expected 2 seconds, found 1.95 seconds", 1.95},
      // A browser's recording whose last still, held 0.19 s to the sound's end, was written
      // one nominal frame long.
      {{10.31, 2, 1.0 / 30, true, 10.31}, 10.31, true,
       "rendered picture length mismatch: expected 10.31 seconds, found 10.16 seconds", 10.16},
      // A phone's 30 fps stated as 120/1 and 240/1: FFmpeg writes the last frame a camera
      // frame long, as measured on cuts of such files.
      {{0.96, 1, 1.0 / 120, true, 0.96}, 0.98, true, "", 0.98},
      {{1, 1, 1.0 / 240, true, 1.0}, 1.03, true, "", 1.029},
      {{1, 1, 1.0 / 240, true, 1.0}, 1.03, true, "rendered picture length mismatch: expected 1 seconds, found 1.05 seconds", 1.05},
      {ten_ranges, 10, false, "", 12},
      {joined_clips, 5.739, true, "", 172.0 / 30},
      {joined_clips, 5.739, true, "", 172.0 / 30 + 0.0003},
      {joined_clips, 5.739, true, "rendered picture length mismatch: expected 5.733 seconds, found 5.767 seconds",
       173.0 / 30},
      {joined_clips, 5.739, true, "rendered picture length mismatch: expected 5.733 seconds, found 5.7 seconds",
       171.0 / 30},
      {joined_clips, 5.739, true, "rendered picture length mismatch: expected 5.733 seconds, found 2.233 seconds", 2.233},
  };
  for (const auto& c : cases) {
    MediaInfo output;
    output.duration_seconds = c.found_seconds;
    output.has_audio = c.found_audio;
    output.video_duration_seconds = c.found_picture_seconds;
    const auto checked = check_rendered_output(c.expected, output);
    if (std::string(c.message).empty()) {
      EXPECT_TRUE(checked.ok()) << c.found_seconds << ": " << checked.error().single_line();
    } else {
      ASSERT_FALSE(checked.ok()) << c.message;
      EXPECT_EQ(checked.error().single_line(), c.message);
    }
  }
}

}  // namespace
}  // namespace zuvo
