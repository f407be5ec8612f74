// The built engine transcribing through the whisper-cli stand-in on its search path:
// while a slow speech extraction holds the cache, other requests are still answered.
#include <cstdlib>

#include <gtest/gtest.h>

#include "support/engine_session.h"
#include "support/eventually.h"
#include "support/ffmpeg_standin.h"
#include "support/media_fixtures.h"
#include "support/temp_workspace.h"
#include "support/tone_speech.h"
#include "support/whisper_standin.h"

namespace zuvo {
namespace {

using testing::EngineSession;

TEST(TranscriptionProcessTest, OtherRequestsAreAnsweredDuringAnExtraction) {
  testing::TempWorkspace workspace;
  testing::TempWorkspace tools;
  testing::copy_fixture_file(testing::tone_speech_fixture(testing::ToneSpeech::mp4_aac), workspace.root(),
                             "talk.mp4");
  // Each FFmpeg run waits before it starts: the extraction stays open while we ask.
  testing::write_ffmpeg_standin(tools.root(), {.run_delay = std::chrono::milliseconds(3000)});
  testing::write_whisper_standin(tools.root());
  const auto model = testing::write_whisper_model(tools.path("models"), "ggml-base.en.bin");
  const char* path = std::getenv("PATH");
  EngineSession engine(ZUVO_KADREL_PATH, workspace.root(),
                       {"PATH=" + tools.root().string() + ":" + (path ? path : "/usr/bin:/bin"),
                        "MARLET_WHISPER_MODEL=" + model.string()});
  engine.initialize();

  engine.send(EngineSession::tool_call(1, "video_transcribe", {{"input_path", "talk.mp4"}, {"output_name", "t.json"}}));
  ASSERT_TRUE(testing::eventually([&] { return testing::standin_calls(tools.root(), "run") == 1; }));
  engine.send(R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
  engine.send(R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})");

  std::vector<Json> answers;
  for (int i = 0; i < 3; ++i) answers.push_back(engine.receive_json());
  ASSERT_EQ(answers[0]["id"], 2);
  ASSERT_EQ(answers[1]["id"], 3);
  EXPECT_FALSE(answers[1]["result"]["tools"].empty());
  ASSERT_EQ(answers[2]["id"], 1);
  ASSERT_FALSE(answers[2]["result"].value("isError", false)) << answers[2].dump();
  const Json document = Json::parse(answers[2]["result"]["content"][0]["text"].get<std::string>());
  EXPECT_EQ(document["word_count"], 10);
  EXPECT_EQ(testing::whisper_standin_runs(tools.root()).size(), 1u);
}

}  // namespace
}  // namespace zuvo
