// Picture and sound stay together through a cut on the shapes of file that phones, screen
// recorders and cameras write: every kept white frame keeps its beep, and the output lasts
// what was kept. Real FFmpeg on small marker clips, through the tools as an assistant
// calls them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/marker_media.h"
#include "support/media_fixtures.h"
#include "support/served_tools.h"
#include "video/keep_range/render_checks.h"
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

class MarkerSyncTest : public testing::ServedToolsTest, public ::testing::WithParamInterface<Shape> {
 protected:
  // The tool's result object; fails the test on a tool error.
  Json rendered(const std::string& tool, const Json& arguments) {
    const Json answer = call(tool, arguments);
    const std::string text = answer["content"][0]["text"];
    EXPECT_FALSE(answer.value("isError", false)) << tool << ": " << text;
    return answer.value("isError", false) ? Json() : Json::parse(text);
  }

  // The nominal rate the stream states, as the engine reads it.
  double frame_rate(const std::string& relative) {
    auto probed = engine_.run(probe_media(engine_.context(), relative));
    if (!probed.ok()) throw std::runtime_error(probed.error().single_line());
    const auto rate = parse_frame_rate(probed->frame_rate);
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
    {MarkerShape::edit_list_priming}, {MarkerShape::late_audio},
};
INSTANTIATE_TEST_SUITE_P(Shapes, MarkerMediaTest, ::testing::ValuesIn(kShapes), shape_name);
INSTANTIATE_TEST_SUITE_P(Shapes, MarkerCutTest, ::testing::ValuesIn(kShapes), shape_name);
// The three shapes that real recordings break most; the other two stay guarded by the cut.
INSTANTIATE_TEST_SUITE_P(Shapes, MarkerSilenceRemovalTest,
                         ::testing::ValuesIn(std::vector<Shape>(kShapes, kShapes + 3)), shape_name);

}  // namespace
}  // namespace zuvo
