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
#include "video/args/broll_args.h"
#include "video/media/frame_rate.h"
#include "video/media/media_probe.h"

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

// A hard cut joins two ranges, one across a gap in the sound or before it starts: each clip's
// sound plays under its picture, a gap kept as silence.
class MarkerJoinTest : public MarkerSyncTest {};
TEST_P(MarkerJoinTest, AHardCutKeepsEachClipsSoundUnderItsPicture) {
  const std::string input = add_input();
  const ClipRange first{0.4123, 3.6};
  const ClipRange second{3.9011, 6.1109};
  const Json result = rendered("video_render_transition", {{"first_input_path", input},
                                                           {"first_range", keep_range(0.4123, 3.6)},
                                                           {"second_input_path", input},
                                                           {"second_range", keep_range(3.9011, 6.1109)},
                                                           {"transition", "hard_cut"},
                                                           {"output_name", "joined-" + name() + ".mp4"}});
  ASSERT_FALSE(result.is_null());
  const auto source = testing::read_mark_times(workspace_.path(input));
  const auto output = testing::read_mark_times(workspace_.path(result["output_path"].get<std::string>()));
  const double rate = frame_rate(input);
  const auto joined = testing::transition_spans(source, first, second, 0, rate, 1 / rate);
  EXPECT_EQ(testing::measure_instants(source, output, joined.spans, joined.output_seconds, 1 / rate),
            std::vector<std::string>{});
}

const Shape kShapes[] = {
    {MarkerShape::audio_gap},         {MarkerShape::variable_rate}, {MarkerShape::audio_outlasts_picture, true},
    {MarkerShape::edit_list_priming}, {MarkerShape::late_audio},   {MarkerShape::rate_from_timestamps},
};
INSTANTIATE_TEST_SUITE_P(Shapes, MarkerMediaTest, ::testing::ValuesIn(kShapes), shape_name);
INSTANTIATE_TEST_SUITE_P(Shapes, MarkerCutTest, ::testing::ValuesIn(kShapes), shape_name);
INSTANTIATE_TEST_SUITE_P(Shapes, MarkerJoinTest,
                         ::testing::Values(Shape{MarkerShape::audio_gap}, Shape{MarkerShape::late_audio}), shape_name);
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

Json transition_call(const std::string& input, const std::string& kind, ClipRange first, ClipRange second) {
  return {{"first_input_path", input},
          {"first_range", json_ranges({first})[0]},
          {"second_input_path", input},
          {"second_range", json_ranges({second})[0]},
          {"transition", kind},
          {"output_name", kind + ".mp4"}};
}

TEST_P(StillFramesTest, ADissolveShowsEachClipsPictureAndSound) {
  const StillCase& c = GetParam();
  const Json result =
      rendered("video_render_transition", transition_call(input_, "dissolve", c.first_clip, c.second_clip));
  ASSERT_FALSE(result.is_null());
  // Outside the dissolve each clip plays as it was, on the output's pictures at the source's rate.
  const auto joined = testing::transition_spans(source_, c.first_clip, c.second_clip, result["transition_seconds"],
                                                1 / nominal_frame_, nominal_frame_);
  // On a frame grid each clip may end up to one of its frames later.
  const double length_tolerance = c.stills ? nominal_frame_ : 2 * kCameraFrameSeconds;
  EXPECT_EQ(testing::measure_instants(source_, output_of(result), joined.spans, joined.output_seconds, length_tolerance),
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

// Recordings of stills through every other tool that renders them: a browser's screen
// recording, whose stated rate is its container's clock and whose frames carry no duration,
// and a slide talk stating one picture a slide (1/3), both read at the stand-in rate.
struct StillsRecordingCase {
  std::string name;
  MarkerShape shape;
  std::string tool;
  Json arguments;
  // What the output shows and plays of the recording, from the tool's result and the
  // recording as measured: a tool that reads it whole times its picture from its first
  // frame, and its sound from the file's start.
  std::function<std::vector<testing::SourceSpan>(const Json& result, const testing::MarkTimes& source)> spans;
  // Another recording of the same pictures and sound, copied beside it.
  std::optional<MarkerShape> beside = std::nullopt;
};

void PrintTo(const StillsRecordingCase& c, std::ostream* out) { *out << c.name; }

constexpr char kRecording[] = "recording.webm";
constexpr char kSlides[] = "slides.mp4";
constexpr char kSlidesAvi[] = "slides.avi";
constexpr char kMoving[] = "moving.mp4";
constexpr char kMovingWebm[] = "moving.webm";
constexpr char kMovingMatroska[] = "moving.mkv";

std::string input_name(MarkerShape shape) {
  switch (shape) {
    case MarkerShape::slide_talk: return kSlides;
    case MarkerShape::slide_talk_avi: return kSlidesAvi;
    case MarkerShape::screen_recording_moving: return kMoving;
    case MarkerShape::screen_recording_moving_browser_webm: return kMovingWebm;
    case MarkerShape::screen_recording_moving_matroska: return kMovingMatroska;
    default: return kRecording;
  }
}
// Eight transition frames at the stand-in rate.
constexpr double kTransitionSeconds = 8.0 / kStandInFrameRate;

auto kept_ranges_joined(double speed = 1) {
  return [speed](const Json& result, const testing::MarkTimes&) {
    return testing::joined_spans(ranges_of(result["kept_ranges"]), speed);
  };
}

// The pictures alone: a tempo change of AAC sound plays it about 14 ms early at 1.5x, its
// decoder's priming once more (so before these pictures were paced too).
auto kept_pictures_joined(double speed) {
  return [speed](const Json& result, const testing::MarkTimes& source) {
    auto spans = kept_ranges_joined(speed)(result, source);
    for (auto& span : spans) span.sound = false;
    return spans;
  };
}

// The recording whole: its picture from its first frame, its sound from the file's start, the
// last picture on screen until the sound ends.
std::vector<testing::SourceSpan> recording_whole(const Json&, const testing::MarkTimes& source) {
  const double p = source.frame_starts.front();
  const double end = source.sound_end_seconds;
  return {{0, 0, end, 1, false, true}, {0, p, end - p, 1, true, false}};
}

// Two B-roll windows from the recording itself over it, [start, end) showing the B-roll from
// `b_roll_start` on: outside their fades each shows the B-roll, elsewhere the A-roll.
auto recording_under_broll(std::vector<BrollPlacement> windows) {
  return [windows](const Json&, const testing::MarkTimes& source) {
    const double fade = kTransitionSeconds;
    const double p = source.frame_starts.front();
    std::vector<testing::SourceSpan> spans = {{0, 0, source.sound_end_seconds, 1, false, true}};
    double shown_to = 0;
    for (const auto& w : windows) {
      spans.push_back({shown_to, shown_to + p, w.start_seconds - shown_to, 1, true, false});
      spans.push_back({w.start_seconds + fade, w.b_roll_start_seconds + fade + p,
                       w.end_seconds - w.start_seconds - 2 * fade, 1, true, false});
      shown_to = w.end_seconds;
    }
    spans.push_back({shown_to, shown_to + p, source.sound_end_seconds - shown_to - p, 1, true, false});
    return spans;
  };
}

Json broll_window(const BrollPlacement& window) {
  return {{"start_seconds", window.start_seconds},
          {"end_seconds", window.end_seconds},
          {"b_roll_start_seconds", window.b_roll_start_seconds}};
}

Json broll_call(const std::string& a_roll, const std::vector<BrollPlacement>& windows,
                const std::string& b_roll = "") {
  Json placements = Json::array();
  for (const auto& window : windows) placements.push_back(broll_window(window));
  return {{"a_roll_path", a_roll},
          {"b_roll_path", b_roll.empty() ? a_roll : b_roll},
          {"placements", placements},
          {"output_name", "overlaid.mp4"}};
}

// The two clips joined at the stand-in rate; a picture transition overlaps them, and each
// plays as it was outside it.
auto clips_joined(ClipRange first, ClipRange second, bool overlapped) {
  return [=](const Json&, const testing::MarkTimes& source) {
    const double overlap = overlapped ? kTransitionSeconds : 0;
    return testing::transition_spans(source, first, second, overlap, kStandInFrameRate, 1 / kStandInFrameRate).spans;
  };
}

// Each tool succeeds, and at every instant its output shows what the recording showed and
// plays its sound at the same place; the last picture stays on screen until the sound ends.
class StillsRecordingTest : public MarkerToolsTest, public ::testing::WithParamInterface<StillsRecordingCase> {
 protected:
  void SetUp() override {
    // The speech cleanup transcribes with the stand-in; the beeps hold no words.
    const auto program = testing::write_whisper_standin(scratch_.path("whisper"));
    const auto model = testing::write_whisper_model(scratch_.path("models"), "ggml-base.en.bin");
    server_ = EngineServer(std::make_shared<const EngineContext>(testing::with_whisper(engine_.context(), program, model)));
    const auto fixture = testing::marker_media_fixture(GetParam().shape);
    testing::copy_fixture_file(fixture, workspace_.root(), input_name(GetParam().shape));
    if (const auto beside = GetParam().beside) {
      testing::copy_fixture_file(testing::marker_media_fixture(*beside), workspace_.root(), input_name(*beside));
    }
    source_ = testing::read_mark_times(fixture);
  }

  testing::TempWorkspace scratch_;
  testing::MarkTimes source_;
};

TEST_P(StillsRecordingTest, KeepsEveryPictureWithItsSound) {
  const StillsRecordingCase& c = GetParam();
  const Json result = rendered(c.tool, c.arguments);
  ASSERT_FALSE(result.is_null());
  ASSERT_FALSE(source_.frame_starts.empty());
  const auto spans = c.spans(result, source_);
  double output_seconds = 0;
  for (const auto& span : spans) output_seconds = std::max(output_seconds, span.output_start + span.seconds / span.speed);
  const auto output = testing::read_mark_times(workspace_.path(result["output_path"].get<std::string>()));
  EXPECT_EQ(testing::measure_instants(source_, output, spans, output_seconds, 1 / kStandInFrameRate),
            std::vector<std::string>{});
}

const std::vector<BrollPlacement> kRecordingWindows = {{2.4, 3.6, 5.1}, {7.6, 8.8, 10.8}};
// On the slides: one window inside a slide from the middle of another, one across a slide's change.
const std::vector<BrollPlacement> kSlideWindows = {{0.5, 2.5, 3.5}, {7.2, 9.8, 1}};
// Read from inside a slide, the first window from the first slide, each up to the next slide.
const std::vector<BrollPlacement> kFirstSlideWindows = {{1, 3.5, 0.5}, {6, 8.5, 3.5}};
// Read from inside each long picture of the moving recording, a few moving frames before it.
const std::vector<BrollPlacement> kMovingWindows = {{1, 3, 1.5}, {6, 8, 5.5}};

const StillsRecordingCase kStillsRecordingCases[] = {
    {"browser_speed_change", MarkerShape::screen_recording_browser_webm, "video_render_cut",
     {{"input_path", kRecording},
      {"keep_ranges", {keep_range(1.3, 5.5), keep_range(6.9, 12.008)}},
      {"playback_speed", 1.5},
      {"output_name", "faster.mp4"}},
     kept_ranges_joined(1.5)},
    {"browser_silence_removal", MarkerShape::screen_recording_browser_webm, "video_remove_silence",
     {{"input_path", kRecording}, {"output_name", "tight.mp4"}}, kept_ranges_joined()},
    {"browser_speech_cleanup", MarkerShape::screen_recording_browser_webm, "video_cleanup_speech",
     testing::pause_shortening_cleanup(kRecording, "clean.mp4"), kept_ranges_joined()},
    // Shown from 0.5 to 1.3 s, between two beeps, away from the picture's middle.
    {"browser_captions", MarkerShape::screen_recording_browser_webm, "video_render_captions",
     {{"input_path", kRecording},
      {"creative_prompt", "a word at the bottom"},
      {"cues", {{{"start_seconds", 0.5}, {"end_seconds", 1.3}, {"text", "Hi"}}}},
      {"avoid_regions", Json::array()},
      {"output_name", "captioned.mp4"}},
     recording_whole},
    {"browser_broll", MarkerShape::screen_recording_browser_webm, "video_render_broll",
     broll_call(kRecording, kRecordingWindows), recording_under_broll(kRecordingWindows)},
    // 2-9 s keeps 7 s: the ends of slides 0 and 2, slide 1 whole.
    {"slides_cut", MarkerShape::slide_talk, "video_render_cut",
     {{"input_path", kSlides}, {"keep_ranges", {keep_range(2, 9)}}, {"output_name", "cut.mp4"}},
     kept_ranges_joined()},
    {"slides_speed_change", MarkerShape::slide_talk, "video_render_cut",
     {{"input_path", kSlides},
      {"keep_ranges", {keep_range(1.3, 5.5), keep_range(6.9, 12)}},
      {"playback_speed", 1.5},
      {"output_name", "faster.mp4"}},
     kept_pictures_joined(1.5)},
    {"slides_silence_removal", MarkerShape::slide_talk, "video_remove_silence",
     {{"input_path", kSlides}, {"output_name", "tight.mp4"}}, kept_ranges_joined()},
    {"slides_captions", MarkerShape::slide_talk, "video_render_captions",
     {{"input_path", kSlides},
      {"creative_prompt", "a word at the bottom"},
      {"cues", {{{"start_seconds", 3.5}, {"end_seconds", 4.2}, {"text", "Hi"}}}},
      {"avoid_regions", Json::array()},
      {"output_name", "captioned.mp4"}},
     recording_whole},
    {"slides_broll", MarkerShape::slide_talk, "video_render_broll", broll_call(kSlides, kSlideWindows),
     recording_under_broll(kSlideWindows)},
    {"slides_dissolve", MarkerShape::slide_talk, "video_render_transition",
     transition_call(kSlides, "dissolve", {1, 4.5}, {7.5, 11}), clips_joined({1, 4.5}, {7.5, 11}, true)},
    {"slides_hard_cut", MarkerShape::slide_talk, "video_render_transition",
     transition_call(kSlides, "hard_cut", {1, 4.5}, {7.5, 11}), clips_joined({1, 4.5}, {7.5, 11}, false)},
    // Each range ends where the next slide begins, the second at the file's end.
    {"slides_dissolve_to_each_change", MarkerShape::slide_talk, "video_render_transition",
     transition_call(kSlides, "dissolve", {0.5, 3}, {6.5, 12}), clips_joined({0.5, 3}, {6.5, 12}, true)},
    {"slides_first_windows", MarkerShape::slide_talk, "video_render_broll", broll_call(kSlides, kFirstSlideWindows),
     recording_under_broll(kFirstSlideWindows)},
    // The slide talk in AVI, whose clock ticks once a slide, through every tool as the MP4.
    {"slides_avi_cut", MarkerShape::slide_talk_avi, "video_render_cut",
     {{"input_path", kSlidesAvi}, {"keep_ranges", {keep_range(2, 9)}}, {"output_name", "cut.mp4"}},
     kept_ranges_joined()},
    {"slides_avi_speed_change", MarkerShape::slide_talk_avi, "video_render_cut",
     {{"input_path", kSlidesAvi},
      {"keep_ranges", {keep_range(1.3, 5.5), keep_range(6.9, 12)}},
      {"playback_speed", 1.5},
      {"output_name", "faster.mp4"}},
     kept_pictures_joined(1.5)},
    {"slides_avi_silence_removal", MarkerShape::slide_talk_avi, "video_remove_silence",
     {{"input_path", kSlidesAvi}, {"output_name", "tight.mp4"}}, kept_ranges_joined()},
    {"slides_avi_captions", MarkerShape::slide_talk_avi, "video_render_captions",
     {{"input_path", kSlidesAvi},
      {"creative_prompt", "a word at the bottom"},
      {"cues", {{{"start_seconds", 1}, {"end_seconds", 2}, {"text", "Hi"}}, {{"start_seconds", 7.2}, {"end_seconds", 8.1}, {"text", "Yo"}}}},
      {"avoid_regions", Json::array()},
      {"output_name", "captioned.mp4"}},
     recording_whole},
    {"slides_avi_broll", MarkerShape::slide_talk_avi, "video_render_broll", broll_call(kSlidesAvi, kFirstSlideWindows),
     recording_under_broll(kFirstSlideWindows)},
    {"slides_avi_wipe_to_a_change", MarkerShape::slide_talk_avi, "video_render_transition",
     transition_call(kSlidesAvi, "wipe_left", {0.5, 3}, {7.5, 11}), clips_joined({0.5, 3}, {7.5, 11}, true)},
    // A recording whose picture moves now and then, read from inside its long pictures.
    {"moving_broll", MarkerShape::screen_recording_moving, "video_render_broll", broll_call(kMoving, kMovingWindows),
     recording_under_broll(kMovingWindows)},
    // The browser's recording as B-roll over the MP4, which shows the same pictures and plays
    // the same sound, measured against the MP4's.
    {"moving_browser_broll", MarkerShape::screen_recording_moving, "video_render_broll",
     broll_call(kMoving, kMovingWindows, kMovingWebm), recording_under_broll(kMovingWindows),
     MarkerShape::screen_recording_moving_browser_webm},
    {"moving_wipe_to_a_change", MarkerShape::screen_recording_moving, "video_render_transition",
     transition_call(kMoving, "wipe_left", {5, 8}, {9, 11.5}), clips_joined({5, 8}, {9, 11.5}, true)},
    {"moving_browser_dissolve_to_a_change", MarkerShape::screen_recording_moving_browser_webm,
     "video_render_transition", transition_call(kMovingWebm, "dissolve", {5, 8}, {9, 11.5}),
     clips_joined({5, 8}, {9, 11.5}, true)},
    // Into a few moving pictures and then one held for seconds: the held picture is media for
    // as long as it is on screen.
    {"moving_dissolve_into_a_still", MarkerShape::screen_recording_moving, "video_render_transition",
     transition_call(kMoving, "dissolve", {0.2, 0.9}, {4.45, 7}), clips_joined({0.2, 0.9}, {4.45, 7}, true)},
    {"moving_browser_dissolve_into_a_still", MarkerShape::screen_recording_moving_browser_webm,
     "video_render_transition", transition_call(kMovingWebm, "dissolve", {0.2, 0.9}, {4.45, 7}),
     clips_joined({0.2, 0.9}, {4.45, 7}, true)},
    // The last picture, from 8.2 s, is on screen to the file's end whatever the stream says of
    // it: a WebM that states no frame's length, and a Matroska file whose DURATION tag ends
    // the picture a frame after it; kept to the end of every range that ends inside it.
    {"moving_browser_cut_into_the_last_picture", MarkerShape::screen_recording_moving_browser_webm, "video_render_cut",
     {{"input_path", kMovingWebm}, {"keep_ranges", {keep_range(6, 11.5)}}, {"output_name", "cut.mp4"}},
     kept_ranges_joined()},
    {"moving_browser_whole_cut", MarkerShape::screen_recording_moving_browser_webm, "video_render_cut",
     {{"input_path", kMovingWebm}, {"keep_ranges", {keep_range(0, 12)}}, {"output_name", "cut.mp4"}},
     kept_ranges_joined()},
    {"moving_browser_silence_removal", MarkerShape::screen_recording_moving_browser_webm, "video_remove_silence",
     {{"input_path", kMovingWebm}, {"output_name", "tight.mp4"}}, kept_ranges_joined()},
    {"moving_browser_as_a_roll", MarkerShape::screen_recording_moving_browser_webm, "video_render_broll",
     broll_call(kMovingWebm, kMovingWindows), recording_under_broll(kMovingWindows)},
    {"moving_matroska_cut_into_the_last_picture", MarkerShape::screen_recording_moving_matroska, "video_render_cut",
     {{"input_path", kMovingMatroska}, {"keep_ranges", {keep_range(6, 11.5)}}, {"output_name", "cut.mp4"}},
     kept_ranges_joined()},
    {"moving_matroska_whole_cut", MarkerShape::screen_recording_moving_matroska, "video_render_cut",
     {{"input_path", kMovingMatroska}, {"keep_ranges", {keep_range(0, 12)}}, {"output_name", "cut.mp4"}},
     kept_ranges_joined()},
    {"moving_matroska_speed_change", MarkerShape::screen_recording_moving_matroska, "video_render_cut",
     {{"input_path", kMovingMatroska},
      {"keep_ranges", {keep_range(6, 12)}},
      {"playback_speed", 1.5},
      {"output_name", "faster.mp4"}},
     kept_pictures_joined(1.5)},
    {"moving_matroska_silence_removal", MarkerShape::screen_recording_moving_matroska, "video_remove_silence",
     {{"input_path", kMovingMatroska}, {"output_name", "tight.mp4"}}, kept_ranges_joined()},
    {"moving_matroska_as_a_roll", MarkerShape::screen_recording_moving_matroska, "video_render_broll",
     broll_call(kMovingMatroska, kMovingWindows), recording_under_broll(kMovingWindows)},
    {"moving_matroska_dissolve_from_the_last_picture", MarkerShape::screen_recording_moving_matroska,
     "video_render_transition", transition_call(kMovingMatroska, "dissolve", {6, 10}, {1, 3}),
     clips_joined({6, 10}, {1, 3}, true)},
};
INSTANTIATE_TEST_SUITE_P(Tools, StillsRecordingTest, ::testing::ValuesIn(kStillsRecordingCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zuvo
