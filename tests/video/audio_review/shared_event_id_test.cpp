// A review whose events share an id, through the built engine: every tool that reads a
// saved review refuses it, so no choice can decide two events at once, and none of them
// writes anything.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/engine_session.h"
#include "support/media_fixtures.h"
#include "support/review_sessions.h"
#include "support/temp_workspace.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;
using testing::EngineSession;

// Every name under the artifacts folder, a level down included; lock files and the
// engine's performance report left out.
std::set<std::string> artifact_tree(const fs::path& artifacts) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(artifacts)) {
    const std::string name = entry.path().lexically_relative(artifacts).generic_string();
    if (!name.starts_with("zuvo-performance-") && !name.ends_with(".lock")) names.insert(name);
  }
  return names;
}

TEST(SharedEventIdTest, EveryToolThatReadsTheReviewRefusesItAndWritesNothing) {
  testing::TempWorkspace workspace;
  testing::copy_media_fixture(testing::Media::video_with_audio, workspace.path("media"), "talk.mp4");
  EngineSession engine(ZUVO_KADREL_PATH, workspace.root());
  engine.initialize();

  engine.send(EngineSession::tool_call(
      "propose", "video_review_audio_events",
      {{"output_name", "take1.json"},
       {"request",
        {{"action", "propose"},
         {"input_path", "media/talk.mp4"},
         {"candidates",
          {{{"start_seconds", 0.3}, {"end_seconds", 0.5}, {"evidence", "hiss before the phrase"}},
           {{"start_seconds", 1.0}, {"end_seconds", 1.3}, {"evidence", "sharp intake"}}}}}}}));
  const Json proposed = engine.receive_json();
  ASSERT_FALSE(proposed["result"].value("isError", true)) << proposed.dump();

  // The second event renamed after the first, saved as a revision of its own.
  const fs::path artifacts = workspace.path(".marlet/artifacts");
  Json review = Json::parse(testing::read_file(artifacts / "take1.json"));
  ASSERT_EQ(review["events"][1]["id"], "inhale-2");
  review["events"][1]["id"] = "inhale-1";
  const std::string shared = ".marlet/artifacts/shared.json";
  workspace.write(shared, review.dump(2));
  // A review session whose submission names it, for the wait.
  const std::string session =
      testing::lay_out_review_session(workspace.root(), artifacts, {.review_path = ".marlet/artifacts/take1.json"});
  testing::submit_review_revision(workspace.path(session), shared);
  const auto before = artifact_tree(artifacts);

  const struct {
    std::string tool;
    Json arguments;
  } cases[] = {
      {"video_review_audio_events",
       {{"output_name", "decided.json"},
        {"request",
         {{"action", "decide"},
          {"review_path", shared},
          {"choices", {{{"id", "inhale-1"}, {"decision", "remove"}}}},
          {"user_response", "cut the first breath"}}}}},
      {"video_open_audio_review",
       {{"review_path", shared},
        {"presentation_path", ".marlet/artifacts/take1.json"},
        {"trigger", {{"kind", "explicit_manual"}, {"user_request", "let me hear them"}}},
        {"triage", Json::array()}}},
      {"video_render_cut", {{"input_path", "media/talk.mp4"}, {"review_path", shared}, {"output_name", "cut.mp4"}}},
      {"video_wait_audio_review", {{"session_path", session}}},
  };
  int id = 0;
  for (const auto& c : cases) {
    engine.send(EngineSession::tool_call(++id, c.tool, c.arguments));
    const Json answer = engine.receive_json();
    ASSERT_EQ(answer["id"], id) << c.tool << ": " << answer.dump();
    EXPECT_TRUE(answer["result"].value("isError", false)) << c.tool;
    const std::string text = answer["result"]["content"][0]["text"];
    EXPECT_TRUE(text.starts_with("review has a duplicate event ID: inhale-1")) << c.tool << ": " << text;
  }
  EXPECT_EQ(artifact_tree(artifacts), before);
}

}  // namespace
}  // namespace zuvo
