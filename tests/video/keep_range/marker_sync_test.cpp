// Picture and sound stay together through a cut on the shapes of file that phones, screen
// recorders and cameras write: every kept white frame keeps its beep, and the output lasts
// what was kept; at every instant a screen recording's cut shows the still that was on
// screen there. Real FFmpeg on small marker clips, through the tools as an assistant
// calls them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <functional>

#include "support/marker_media.h"
#include "support/media_fixtures.h"
#include "support/served_tools.h"
#include "support/whisper_standin.h"
#include "video/frame_rate.h"
#include "video/media_probe.h"

namespace zuvo {
namespace {

using testing::MarkerShape;

Json keep_range(double start, double end) { return {{"start_seconds", start}, {"end_seconds", end}}; }

// Off the frame grid, each holding whole beeps well inside it.
const Json kCutRanges = {keep_range(0.4123, 0.9871), keep_range(1.1456, 1.4109), keep_range(1.8011, 2.3007),
                         keep_range(2.5123, 2.6871), keep_range(3.0456, 3.5109), keep_range(3.9011, 4.1007),
                         keep_range(4.2123, 4.6871), keep_range(5.4456, 6.1109), keep_range(6.4011, 6.8007)};

struct Shape {
  MarkerShape shape;
  // The source's own sound outlasts its picture, and the last range reaches into it.
  bool sound_outlasts_picture = false;
};

void PrintTo(const Shape& shape, std::ostream* out) { *out << testing::marker_shape_name(shape.shape); }

std::string shape_name(const ::testing::TestParamInfo<Shape>& info) {
  return testing::marker_shape_name(info.param.shape);
}

std::vector<ClipRange> ranges_of(const Json& ranges) {
  std::vector<ClipRange> out;
  for (const auto& kept : ranges) out.push_back({kept["start_seconds"], kept["end_seconds"]});
  return out;
}

using MarkerToolsTest = testing::ServedToolsTest;

class MarkerSyncTest : public MarkerToolsTest, public ::testing::WithParamInterface<Shape> {
 protected:
  // The nominal rate the stream states, as the engine reads it.
  double frame_rate(const std::string& relative) {
    auto probed = engine_.run(probe_media(engine_.context(), relative));
    if (!probed.ok()) throw std::runtime_error(probed.error().single_line());
    const auto rate = nominal_frame_rate(*probed);
    if (!rate.ok()) throw std::runtime_error(relative + ": " + rate.error().single_line());
    return *rate;
  }

  // The output of `result` against its source; `asked` empty means the whole input.
  void expect_kept_together(const std::string& input, const Json& asked, const Json& result) {
    ASSERT_FALSE(result.is_null());
    const std::string output = result["output_path"];
    const auto source = testing::read_mark_times(workspace_.path(input));
    const auto cut = testing::read_mark_times(workspace_.path(output));
    const std::vector<ClipRange> whole = {{0, result["input_duration_seconds"]}};
    const auto measured = testing::measure_sync(source, cut, asked.empty() ? whole : ranges_of(asked),
                                                ranges_of(result["kept_ranges"]), GetParam().sound_outlasts_picture);
    EXPECT_EQ(measured.faults, std::vector<std::string>{});
    EXPECT_FALSE(measured.offsets_ms.empty());
    // A later edit of the output reads the source's nominal rate, not its fine time base.
    EXPECT_NEAR(frame_rate(output), frame_rate(input), frame_rate(input) / 100);
  }

  std::string name() const { return testing::marker_shape_name(GetParam().shape); }

  std::string add_input() {
    const auto fixture = testing::marker_media_fixture(GetParam().shape);
    const std::string input = name() + fixture.extension().string();
    testing::copy_fixture_file(fixture, workspace_.root(), input);
    return input;
  }
};

// Played by its timestamps, every fixture holds its marks together: what the cuts are
// measured against.
class MarkerMediaTest : public MarkerSyncTest {};
TEST_P(MarkerMediaTest, KeepsItsMarksTogetherWhenPlayedByItsTimestamps) {
  const auto marks = testing::read_mark_times(testing::marker_media_fixture(GetParam().shape));
  ASSERT_EQ(marks.white_onsets.size(), testing::marker_seconds(GetParam().shape).size());
  for (const double white : marks.white_onsets) {
    const auto beep = std::ranges::find_if(marks.beep_onsets, [&](double b) { return std::fabs(b - white) < 0.002; });
    EXPECT_NE(beep, marks.beep_onsets.end()) << "no beep with the white frame at " << white;
  }
}

class MarkerCutTest : public MarkerSyncTest {};
TEST_P(MarkerCutTest, ACutOffTheFrameGridKeepsEveryMarkWithItsSound) {
  const std::string input = add_input();
  Json ranges = kCutRanges;
  // Past the picture's 7 s, into the sound that plays on under the last frame.
  if (GetParam().sound_outlasts_picture) ranges.back() = keep_range(6.4011, 8.3007);
  const Json result = rendered(
      "video_render_cut", {{"input_path", input}, {"keep_ranges", ranges}, {"output_name", "cut-" + name() + ".mp4"}});
  expect_kept_together(input, ranges, result);
}

class MarkerSilenceRemovalTest : public MarkerSyncTest {};
TEST_P(MarkerSilenceRemovalTest, KeepsEveryMarkWithItsSound) {
  const std::string input = add_input();
  const Json result =
      rendered("video_remove_silence", {{"input_path", input}, {"output_name", "tight-" + name() + ".mp4"}});
  expect_kept_together(input, Json::array(), result);
  // Every pause goes, so each range keeps one beep.
  ASSERT_FALSE(result.is_null());
  EXPECT_GE(result["kept_ranges"].size(), testing::marker_seconds(GetParam().shape).size());
}

const Shape kShapes[] = {
    {MarkerShape::audio_gap},         {MarkerShape::variable_rate}, {MarkerShape::audio_outlasts_picture, true},
    {MarkerShape::edit_list_priming}, {MarkerShape::late_audio},   {MarkerShape::rate_from_timestamps},
};
INSTANTIATE_TEST_SUITE_P(Shapes, MarkerMediaTest, ::testing::ValuesIn(kShapes), shape_name);
INSTANTIATE_TEST_SUITE_P(Shapes, MarkerCutTest, ::testing::ValuesIn(kShapes), shape_name);
// The three shapes that real recordings break most; the other two stay guarded by the cut.
INSTANTIATE_TEST_SUITE_P(Shapes, MarkerSilenceRemovalTest,
                         ::testing::ValuesIn(std::vector<Shape>(kShapes, kShapes + 3)), shape_name);

// The longest frame of the phone-like clip, and 5 ms.
constexpr double kCameraFrameSeconds = 0.05;

struct StillCase {
  MarkerShape shape;
  // Frames that last seconds: the asked edges are kept; otherwise they move onto the grid.
  bool stills = false;
  ClipRange one_range;
  // Fifteen short ranges: the first starts at `first_start`, each `spacing` after the one
  // before, each lasting `length`.
  double first_start = 0;
  double spacing = 0;
  double length = 0;
  // A dissolve between two ranges of the same file, no beep inside either crossfade.
  ClipRange first_clip;
  ClipRange second_clip;
};

void PrintTo(const StillCase& c, std::ostream* out) { *out << testing::marker_shape_name(c.shape); }

std::string case_name(const ::testing::TestParamInfo<StillCase>& info) {
  return testing::marker_shape_name(info.param.shape);
}

Json json_ranges(const std::vector<ClipRange>& ranges) {
  Json out = Json::array();
  for (const auto& range : ranges) out.push_back({{"start_seconds", range.start_seconds}, {"end_seconds", range.end_seconds}});
  return out;
}

double total_seconds_of(const std::vector<ClipRange>& ranges) {
  double total = 0;
  for (const auto& range : ranges) total += range.end_seconds - range.start_seconds;
  return total;
}

// Cuts and transitions keep what was asked on a screen recording, whose frames come seconds
// apart, and keep the frame grid on a camera's steady and a phone's uneven frames: at every
// instant the output shows the picture the source showed there and plays its sound.
class StillFramesTest : public MarkerToolsTest, public ::testing::WithParamInterface<StillCase> {
 protected:
  void SetUp() override {
    const auto fixture = testing::marker_media_fixture(GetParam().shape);
    input_ = testing::marker_shape_name(GetParam().shape) + fixture.extension().string();
    testing::copy_fixture_file(fixture, workspace_.root(), input_);
    source_ = testing::read_mark_times(fixture);
    auto probed = engine_.run(probe_media(engine_.context(), input_));
    ASSERT_TRUE(probed.ok()) << probed.error().single_line();
    nominal_frame_ = frame_seconds_of(*probed);
  }

  testing::MarkTimes output_of(const Json& result) {
    return testing::read_mark_times(workspace_.path(result["output_path"].get<std::string>()));
  }

  // Each kept range within a nominal frame of its asked range where the source has stills;
  // elsewhere on the source's frame grid, moved by less than one of its frames.
  void expect_kept_as_asked(const std::vector<ClipRange>& asked, const std::vector<ClipRange>& kept) {
    ASSERT_EQ(kept.size(), asked.size());
    const auto on_grid = [&](double edge) {
      return std::fabs(edge - source_.picture_end_seconds) < 1e-5 ||
             std::ranges::any_of(source_.frame_starts, [&](double start) { return std::fabs(edge - start) < 1e-5; });
    };
    for (std::size_t i = 0; i < asked.size(); ++i) {
      const double moved = std::max(std::fabs(kept[i].start_seconds - asked[i].start_seconds),
                                    std::fabs(kept[i].end_seconds - asked[i].end_seconds));
      if (GetParam().stills) {
        EXPECT_LE(moved, nominal_frame_ + 1e-6) << "range " << i;
      } else {
        EXPECT_TRUE(on_grid(kept[i].start_seconds) && on_grid(kept[i].end_seconds)) << "range " << i;
        EXPECT_LT(moved, 0.05) << "range " << i;
      }
    }
  }

  void expect_cut_keeps(const std::vector<ClipRange>& asked, const std::string& output_name) {
    const Json result =
        rendered("video_render_cut", {{"input_path", input_}, {"keep_ranges", json_ranges(asked)}, {"output_name", output_name}});
    ASSERT_FALSE(result.is_null());
    const auto kept = ranges_of(result["kept_ranges"]);
    expect_kept_as_asked(asked, kept);
    EXPECT_EQ(testing::measure_instants(source_, output_of(result), testing::joined_spans(kept), total_seconds_of(kept),
                                        nominal_frame_),
              std::vector<std::string>{});
  }

  std::string input_;
  testing::MarkTimes source_;
  double nominal_frame_ = 0;
};

TEST_P(StillFramesTest, ACutOfOneRangeKeepsItsPictureAndSound) {
  expect_cut_keeps({GetParam().one_range}, "one-range.mp4");
}

TEST_P(StillFramesTest, ACutOfManyShortRangesKeepsEveryOne) {
  std::vector<ClipRange> asked;
  for (int k = 0; k < 15; ++k) {
    const double start = GetParam().first_start + k * GetParam().spacing;
    asked.push_back({start, start + GetParam().length});
  }
  expect_cut_keeps(asked, "short-ranges.mp4");
}

TEST_P(StillFramesTest, ADissolveShowsEachClipsPictureAndSound) {
  const StillCase& c = GetParam();
  const Json result = rendered("video_render_transition", {{"first_input_path", input_},
                                                           {"first_range", json_ranges({c.first_clip})[0]},
                                                           {"second_input_path", input_},
                                                           {"second_range", json_ranges({c.second_clip})[0]},
                                                           {"transition", "dissolve"},
                                                           {"output_name", "dissolve.mp4"}});
  ASSERT_FALSE(result.is_null());
  const double overlap = result["transition_seconds"];
  const double first = c.first_clip.end_seconds - c.first_clip.start_seconds;
  const double second = c.second_clip.end_seconds - c.second_clip.start_seconds;
  // Outside the dissolve each clip plays as it was.
  const std::vector<testing::SourceSpan> spans = {
      {0, c.first_clip.start_seconds, first - overlap},
      {first, c.second_clip.start_seconds + overlap, second - overlap},
  };
  // On a frame grid each clip may end up to one of its frames later.
  const double length_tolerance = c.stills ? nominal_frame_ : 2 * kCameraFrameSeconds;
  EXPECT_EQ(testing::measure_instants(source_, output_of(result), spans, first + second - overlap, length_tolerance),
            std::vector<std::string>{});
}

const StillCase kCases[] = {
    // A screen recording's asks: one range late in a still that is the keyframe a listing
    // around it lands on (the frame before the still is listed too, so it is not shown), or
    // 1-8 s; short ranges; and a dissolve of 1-3.8 s into 6-9 s. In Matroska and WebM, whose
    // stated rate is their clock's, the last picture lasts as long as the sound. A browser's
    // recording, whose frames carry no duration, to the end of the file: its last picture
    // stays on screen for the sound after it.
    {MarkerShape::screen_recording, true, {19.2, 19.8}, 0.15, 0.78, 0.3, {1, 3.8}, {6, 9}},
    {MarkerShape::screen_recording_matroska, true, {1, 8}, 0.15, 0.78, 0.3, {1, 3.8}, {6, 9}},
    {MarkerShape::screen_recording_webm, true, {19.2, 19.8}, 0.15, 0.78, 0.3, {1, 3.8}, {6, 9}},
    {MarkerShape::screen_recording_browser_webm, true, {7.9, 12.008}, 0.15, 0.78, 0.3, {1, 3.8}, {6, 12.008}},
    // A phone's uneven frames (45, 45 and 9 ms) and a camera's steady ones: today's grid.
    {MarkerShape::variable_rate, false, {0.4123, 6.1109}, 0.1, 0.45, 0.2, {0.4123, 2.6}, {2.9, 6.1109}},
    {MarkerShape::edit_list_priming, false, {0.4123, 6.1109}, 0.1, 0.45, 0.2, {0.4123, 2.6}, {2.9, 6.1109}},
};
INSTANTIATE_TEST_SUITE_P(Shapes, StillFramesTest, ::testing::ValuesIn(kCases), case_name);

// A browser's screen recording, whose stated rate is its container's clock and whose frames
// carry no duration, through every other tool that renders it.
struct ClockRateCase {
  std::string name;
  std::string tool;
  Json arguments;
  // What the output shows and plays of the recording, from the tool's result and where the
  // recording's first picture starts: a tool that reads it whole times its picture from
  // there, and its sound from the file's start.
  std::function<std::vector<testing::SourceSpan>(const Json& result, double picture_start)> spans;
};

void PrintTo(const ClockRateCase& c, std::ostream* out) { *out << c.name; }

constexpr char kRecording[] = "recording.webm";
// The recording's file lasts to the end of its sound.
constexpr double kRecordingSeconds = 12.008;
// Eight transition frames at the stand-in rate.
constexpr double kBrollFadeSeconds = 8.0 / kClockRateStandInFrameRate;

auto kept_ranges_joined(double speed = 1) {
  return [speed](const Json& result, double) {
    return testing::joined_spans(ranges_of(result["kept_ranges"]), speed);
  };
}

// The recording whole: its picture from its first frame, its sound from the file's start.
std::vector<testing::SourceSpan> recording_whole(const Json&, double picture_start) {
  return {{0, 0, kRecordingSeconds, 1, false, true},
          {0, picture_start, kRecordingSeconds - picture_start, 1, true, false}};
}

// Two B-roll windows from the recording itself over it: one starting inside a still, one
// ending on the last picture at the B-roll's end. Outside their fades each shows the B-roll.
std::vector<testing::SourceSpan> recording_under_broll(const Json&, double picture_start) {
  const double fade = kBrollFadeSeconds;
  const double p = picture_start;
  return {{0, 0, kRecordingSeconds, 1, false, true},
          {0, p, 2.4, 1, true, false},
          {2.4 + fade, 5.1 + fade + p, 1.2 - 2 * fade, 1, true, false},
          {3.6, 3.6 + p, 4, 1, true, false},
          {7.6 + fade, 10.8 + fade + p, 1.2 - 2 * fade, 1, true, false},
          {8.8, 8.8 + p, kRecordingSeconds - 8.8 - p, 1, true, false}};
}

Json broll_window(double start, double end, double b_roll_start) {
  return {{"start_seconds", start}, {"end_seconds", end}, {"b_roll_start_seconds", b_roll_start}};
}

// Each tool succeeds, and at every instant its output shows what the recording showed and
// plays its sound at the same place; the last picture stays on screen until the sound ends.
class ClockRateRecordingTest : public MarkerToolsTest, public ::testing::WithParamInterface<ClockRateCase> {
 protected:
  void SetUp() override {
    // The speech cleanup transcribes with the stand-in; the beeps hold no words.
    const auto program = testing::write_whisper_standin(scratch_.path("whisper"));
    const auto model = testing::write_whisper_model(scratch_.path("models"), "ggml-base.en.bin");
    server_ = EngineServer(std::make_shared<const EngineContext>(testing::with_whisper(engine_.context(), program, model)));
    const auto fixture = testing::marker_media_fixture(MarkerShape::screen_recording_browser_webm);
    testing::copy_fixture_file(fixture, workspace_.root(), kRecording);
    source_ = testing::read_mark_times(fixture);
  }

  testing::TempWorkspace scratch_;
  testing::MarkTimes source_;
};

TEST_P(ClockRateRecordingTest, KeepsEveryPictureWithItsSound) {
  const ClockRateCase& c = GetParam();
  const Json result = rendered(c.tool, c.arguments);
  ASSERT_FALSE(result.is_null());
  ASSERT_FALSE(source_.frame_starts.empty());
  const auto spans = c.spans(result, source_.frame_starts.front());
  double output_seconds = 0;
  for (const auto& span : spans) output_seconds = std::max(output_seconds, span.output_start + span.seconds / span.speed);
  const auto output = testing::read_mark_times(workspace_.path(result["output_path"].get<std::string>()));
  EXPECT_EQ(testing::measure_instants(source_, output, spans, output_seconds, 1 / kClockRateStandInFrameRate),
            std::vector<std::string>{});
}

const ClockRateCase kClockRateCases[] = {
    {"speed_change", "video_render_cut",
     {{"input_path", kRecording},
      {"keep_ranges", {keep_range(1.3, 5.5), keep_range(6.9, kRecordingSeconds)}},
      {"playback_speed", 1.5},
      {"output_name", "faster.mp4"}},
     kept_ranges_joined(1.5)},
    {"silence_removal", "video_remove_silence", {{"input_path", kRecording}, {"output_name", "tight.mp4"}},
     kept_ranges_joined()},
    {"speech_cleanup", "video_cleanup_speech", testing::pause_shortening_cleanup(kRecording, "clean.mp4"),
     kept_ranges_joined()},
    // Shown from 0.5 to 1.3 s, between two beeps, away from the picture's middle.
    {"captions", "video_render_captions",
     {{"input_path", kRecording},
      {"creative_prompt", "a word at the bottom"},
      {"cues", {{{"start_seconds", 0.5}, {"end_seconds", 1.3}, {"text", "Hi"}}}},
      {"avoid_regions", Json::array()},
      {"output_name", "captioned.mp4"}},
     recording_whole},
    {"broll", "video_render_broll",
     {{"a_roll_path", kRecording},
      {"b_roll_path", kRecording},
      {"placements", {broll_window(2.4, 3.6, 5.1), broll_window(7.6, 8.8, 10.8)}},
      {"output_name", "overlaid.mp4"}},
     recording_under_broll},
};
INSTANTIATE_TEST_SUITE_P(Tools, ClockRateRecordingTest, ::testing::ValuesIn(kClockRateCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zuvo
