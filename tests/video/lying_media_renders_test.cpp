// Renders of media whose container lies about its length: FFmpeg exits 0 and writes what
// it found, so only the check of the written file shows the loss. Each is refused, names
// what was expected and found, and leaves no artifact.
#include <gtest/gtest.h>

#include "support/artifact_listing.h"
#include "support/media_fixtures.h"
#include "support/served_tools.h"

namespace zuvo {
namespace {

using testing::LyingMedia;

class LyingMediaRendersTest : public testing::ServedToolsTest {
 protected:
  LyingMediaRendersTest() {
    testing::copy_fixture_file(testing::lying_media_fixture(LyingMedia::cut_short), workspace_.root(), "short.mp4");
    testing::copy_fixture_file(testing::lying_media_fixture(LyingMedia::forged_duration), workspace_.root(),
                               "forged.mp4");
    testing::copy_media_fixture(testing::Media::video_with_audio, workspace_.root(), "broll.mp4");
  }
};

Json range(double start, double end) { return {{"start_seconds", start}, {"end_seconds", end}}; }

TEST_F(LyingMediaRendersTest, EveryRenderChecksWhatItWroteAgainstWhatItWasAsked) {
  const struct {
    std::string tool;
    Json arguments;
    std::string message;
  } cases[] = {
      {"video_render_cut",
       {{"input_path", "short.mp4"}, {"keep_ranges", {range(0, 3.9)}}, {"output_name", "cut.mp4"}},
       "rendered output duration mismatch: expected 3.9 seconds, found 2."},
      {"video_render_cut",
       {{"input_path", "forged.mp4"}, {"keep_ranges", {range(0, 1000)}}, {"output_name", "long.mp4"}},
       "rendered output duration mismatch: expected 1000 seconds, found 4."},
      // Its detection reads the file first and already finds it short.
      {"video_remove_silence",
       {{"input_path", "short.mp4"}, {"output_name", "tight.mp4"}},
       "ffmpeg silence detection read only part of short.mp4: expected 4."},
      {"video_render_broll",
       {{"a_roll_path", "short.mp4"},
        {"b_roll_path", "broll.mp4"},
        {"placements", {{{"start_seconds", 0.5}, {"end_seconds", 1.5}, {"b_roll_start_seconds", 0}}}},
        {"output_name", "broll-out.mp4"}},
       "rendered output duration mismatch: expected 4."},
      {"video_render_transition",
       {{"first_input_path", "short.mp4"},
        {"first_range", range(0, 1)},
        {"second_input_path", "short.mp4"},
        {"second_range", range(3, 3.9)},
        {"transition", "hard_cut"},
        {"output_name", "joined.mp4"}},
       "rendered output duration mismatch: expected 1.9 seconds, found 1."},
  };
  for (const auto& c : cases) {
    const Json result = call(c.tool, c.arguments);
    ASSERT_TRUE(result.value("isError", false)) << c.tool << ": " << result.dump();
    const std::string text = result["content"][0]["text"];
    EXPECT_TRUE(text.starts_with(c.message)) << c.tool << ": " << text;
  }
  EXPECT_EQ(testing::artifact_names(engine_.context().artifacts_dir), std::set<std::string>{});
}

}  // namespace
}  // namespace zuvo
