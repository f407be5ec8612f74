// The built engine nominating breaths over its real pipes: the speech audio, the
// analysis and the sample cuts by the real FFmpeg, the review on disk as the
// result shows it, and both stages in the performance report.
#include <algorithm>

#include <gtest/gtest.h>

#include "support/engine_session.h"
#include "support/media_fixtures.h"
#include "support/temp_workspace.h"
#include "support/tone_speech.h"
#include "video/audio_review/review_document.h"

namespace zuvo {
namespace {

using testing::EngineSession;

// The stage names of the one performance report in `artifacts`.
std::vector<std::string> reported_stages(const std::filesystem::path& artifacts) {
  std::vector<std::string> stages;
  for (const auto& entry : std::filesystem::directory_iterator(artifacts)) {
    if (!entry.path().filename().string().starts_with("zuvo-performance-")) continue;
    const Json report = Json::parse(testing::read_file(entry.path()));
    for (const auto& event : report["events"]) stages.push_back(event["stage"]);
  }
  return stages;
}

TEST(ReviewProcessTest, DetectWritesTheReviewItReturns) {
  testing::TempWorkspace workspace;
  testing::copy_fixture_file(testing::breath_speech_fixture(), workspace.root(), "breaths.mov");
  EngineSession engine(ZUVO_KADREL_PATH, workspace.root());
  engine.initialize();

  engine.send(EngineSession::tool_call(
      7, "video_review_audio_events",
      {{"output_name", "take.json"}, {"request", {{"action", "detect"}, {"input_path", "breaths.mov"}}}}));
  const Json answer = engine.receive_json();
  ASSERT_EQ(answer["id"], 7) << answer.dump();
  ASSERT_FALSE(answer["result"].value("isError", true)) << answer.dump();
  const Json result = Json::parse(answer["result"]["content"][0]["text"].get<std::string>());
  EXPECT_EQ(result["review_path"], ".marlet/artifacts/take.json");
  ASSERT_EQ(result["review"]["events"].size(), 2u);
  EXPECT_FALSE(result["review"]["detection"].is_null());

  const auto artifacts = workspace.path(".marlet/artifacts");
  const auto written = read_review_document(testing::read_file(artifacts / "take.json"));
  ASSERT_TRUE(written.ok()) << written.error().message();
  EXPECT_EQ(review_json_value(written.value()), result["review"]);
  for (const auto& event : result["review"]["events"]) {
    EXPECT_TRUE(std::filesystem::is_regular_file(workspace.path(event["sample_path"].get<std::string>())));
  }
  const auto stages = reported_stages(artifacts);
  EXPECT_EQ(std::count(stages.begin(), stages.end(), "inhale_analysis"), 1);
  EXPECT_EQ(std::count(stages.begin(), stages.end(), "audio_extraction"), 3);
}

}  // namespace
}  // namespace zuvo
