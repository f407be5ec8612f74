// The filler passes end to end over tone speech and the whisper-cli stand-in.
#include "video/filler_routing/filler_passes.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/media_fixtures.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "support/tone_speech.h"
#include "support/whisper_standin.h"
#include "video/filler_routing/filler_route.h"

namespace zuvo {
namespace {

std::shared_ptr<const std::vector<std::int16_t>> tone_samples(const std::vector<testing::ToneItem>& script) {
  const std::string pcm = testing::tone_speech_pcm(script);
  auto samples = std::make_shared<std::vector<std::int16_t>>(pcm.size() / 2);
  std::memcpy(samples->data(), pcm.data(), samples->size() * 2);
  return samples;
}

TEST(FillerPassesTest, TwoPassesRouteTheScriptsFillers) {
  testing::TempWorkspace workspace;
  testing::TempWorkspace scratch;
  testing::TestEngine engine{workspace.root()};
  testing::WhisperStandin behaviour;
  behaviour.keep_fillers = true;
  const auto program = testing::write_whisper_standin(scratch.path("standin"), behaviour);
  const auto model = testing::write_whisper_model(scratch.path("models"), "ggml-base.en.bin");
  const EngineContext context = testing::with_whisper(engine.context(), program, model);
  testing::copy_fixture_file(testing::tone_speech_fixture(testing::ToneSpeech::mov_pcm), workspace.root(), "talk.mov");

  const auto samples = tone_samples(testing::tone_script());
  auto passes = engine.run(run_filler_passes(context, "talk.mov", "talk-sound", samples, 5.5, true, {}));
  ASSERT_TRUE(passes) << passes.error().message();
  EXPECT_EQ(passes->model["ordinary"], ".marlet/artifacts/talk-sound-ordinary.json");
  EXPECT_EQ(passes->model["primed"], ".marlet/artifacts/talk-sound-fillers.json");
  // The model file is empty.
  EXPECT_EQ(passes->model["model_sha256"], "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(passes->model["rescan"]["windows"], Json::array());
  EXPECT_EQ(passes->model["rescan"]["added"], Json::array());
  const auto& events = passes->findings.events;
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["word"]["normalized"], "um");
  EXPECT_EQ(events[1]["word"]["normalized"], "uh");
  EXPECT_EQ(count_route(events, "review") + count_route(events, "shadow_auto") + count_route(events, "retain"), 2u);
  EXPECT_FALSE(passes->ordinary_words.empty());
  EXPECT_EQ(testing::whisper_standin_runs(scratch.path("standin")).size(), 2u);
  for (const auto& event : events) {
    if (event["routing"]["route"] == "shadow_auto") EXPECT_FALSE(passes->findings.automatic_ranges.empty());
  }
}

}  // namespace
}  // namespace zuvo
