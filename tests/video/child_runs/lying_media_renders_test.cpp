// Renders of media whose container lies about its length: FFmpeg exits 0 and writes what
// it found, so only the check of the written file shows the loss. Each is refused, names
// what was expected and found, and leaves no artifact. A picture transition into such a
// file would wait for frames for ever, so its second clip is measured before it runs.
#include <gtest/gtest.h>

#include "support/artifact_listing.h"
#include "support/engine_session.h"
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

Json seconds_range(double start, double end) { return {{"start_seconds", start}, {"end_seconds", end}}; }

TEST_F(LyingMediaRendersTest, EveryRenderChecksWhatItWroteAgainstWhatItWasAsked) {
  const struct {
    std::string tool;
    Json arguments;
    std::string message;
  } cases[] = {
      {"video_render_cut",
       {{"input_path", "short.mp4"}, {"keep_ranges", {seconds_range(0, 3.9)}}, {"output_name", "cut.mp4"}},
       "rendered output duration mismatch: expected 3.9 seconds, found 2."},
      {"video_render_cut",
       {{"input_path", "forged.mp4"}, {"keep_ranges", {seconds_range(0, 1000)}}, {"output_name", "long.mp4"}},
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
        {"first_range", seconds_range(0, 1)},
        {"second_input_path", "short.mp4"},
        {"second_range", seconds_range(3, 3.9)},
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

// Through the built engine, so a render that never ends fails at the answer's deadline and
// takes its FFmpeg along when the session ends.
TEST(LyingMediaTransitionTest, APictureTransitionIntoMissingMediaEndsWithAnError) {
  testing::TempWorkspace workspace;
  testing::copy_fixture_file(testing::lying_media_fixture(LyingMedia::cut_short), workspace.root(), "short.mp4");
  testing::copy_fixture_file(testing::lying_media_fixture(LyingMedia::forged_duration), workspace.root(),
                             "forged.mp4");
  testing::copy_media_fixture(testing::Media::video_with_audio, workspace.root(), "first.mp4");
  testing::EngineSession engine(ZUVO_KADREL_PATH, workspace.root());
  engine.initialize();
  // Eight frames at 25 fps: 0.32 s of transition, which needs one frame more of real media.
  const struct {
    std::string second;
    Json second_range;
    std::string message;
  } cases[] = {
      {"short.mp4", seconds_range(3, 3.9),
       "second_input_path short.mp4 holds too little media for the transition at 3 seconds: expected 0.36 seconds, "
       "found 0 seconds"},
      {"short.mp4", seconds_range(1.95, 2.5),
       "second_input_path short.mp4 holds too little media for the transition at 1.95 seconds: expected 0.36 "
       "seconds, found 0."},
      {"forged.mp4", seconds_range(5, 6),
       "second_input_path forged.mp4 holds too little media for the transition at 5 seconds: expected 0.36 seconds, "
       "found 0 seconds"},
  };
  int id = 0;
  for (const auto& c : cases) {
    engine.send(testing::EngineSession::tool_call(++id, "video_render_transition",
                                                  {{"first_input_path", "first.mp4"},
                                                   {"first_range", seconds_range(0, 1)},
                                                   {"second_input_path", c.second},
                                                   {"second_range", c.second_range},
                                                   {"transition", "dissolve"},
                                                   {"output_name", "joined.mp4"}}));
    const std::string line = engine.receive(std::chrono::seconds(60));
    ASSERT_FALSE(line.empty()) << c.second << " " << c.second_range.dump() << ": no answer within a minute";
    const Json answer = Json::parse(line);
    ASSERT_EQ(answer["id"], id) << line;
    EXPECT_TRUE(answer["result"]["isError"].get<bool>()) << line;
    const std::string text = answer["result"]["content"][0]["text"];
    EXPECT_TRUE(text.starts_with(c.message)) << text;
  }
  EXPECT_EQ(testing::artifact_names(workspace.path(".marlet/artifacts")), std::set<std::string>{});
}

}  // namespace
}  // namespace zuvo
