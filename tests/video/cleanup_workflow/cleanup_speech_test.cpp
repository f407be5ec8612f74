// The speech cleanup end to end on tone speech: real FFmpeg, the whisper-cli stand-in.
#include "video/cleanup_workflow/cleanup_speech.h"

#include <gtest/gtest.h>

#include "support/lineage_records.h"
#include "support/media_fixtures.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "support/tone_speech.h"
#include "support/whisper_standin.h"
#include "video/cleanup_workflow/cleanup_report.h"

namespace zuvo {
namespace {

using testing::TempWorkspace;
using testing::TestEngine;
using testing::ToneSpeech;

class CleanupSpeechTest : public ::testing::Test {
 protected:
  EngineContext standin_context() {
    const auto program = testing::write_whisper_standin(scratch_.path("standin"));
    return testing::with_whisper(engine_.context(), program,
                                 testing::write_whisper_model(scratch_.path("models"), "ggml-base.en.bin"));
  }

  std::string add_speech(ToneSpeech kind, const std::string& name) {
    testing::copy_fixture_file(testing::tone_speech_fixture(kind), workspace_.root(), name);
    return name;
  }

  static CleanupSpeechArgs request(std::string input, std::string output, CleanupPolicy policy) {
    CleanupSpeechArgs args;
    args.input_path = std::move(input);
    args.output_name = std::move(output);
    args.edit_prompt = "  tighten the long pause  ";
    args.policy = policy;
    return args;
  }

  Result<CleanupResult> clean(const CleanupSpeechArgs& args) {
    return engine_.run(cleanup_speech(context_, args, false));
  }

  std::filesystem::path artifact(const std::string& name) const { return context_.artifacts_dir / name; }

  TempWorkspace workspace_;
  TempWorkspace scratch_;
  TestEngine engine_{workspace_.root()};
  EngineContext context_ = standin_context();
};

constexpr CleanupPolicy kShortenPauses{false, false, false, true};

TEST_F(CleanupSpeechTest, LosslessCleanupKeepsThePlanAndProvesItsBoundaries) {
  const auto input = add_speech(ToneSpeech::mov_pcm, "talk.mov");
  const auto cleaned = clean(request(input, "talk-clean.MOV", kShortenPauses));
  ASSERT_TRUE(cleaned.ok()) << cleaned.error().single_line();
  EXPECT_EQ(cleaned->shortened_silence_count, 1u);
  ASSERT_EQ(cleaned->kept_ranges.size(), 2u);
  EXPECT_EQ(cleaned->crossfade_count, 1u);
  EXPECT_DOUBLE_EQ(cleaned->crossfade_seconds, 0.12);
  EXPECT_EQ(cleaned->edit_prompt, "tighten the long pause");
  EXPECT_NEAR(cleaned->output_duration_seconds, cleaned->input_duration_seconds - cleaned->removed_seconds, 0.1);
  EXPECT_FALSE(cleaned->needs_review);
  ASSERT_EQ(cleaned->checks.size(), 4u);
  EXPECT_EQ(cleaned->checks[3].kind, CleanupCheckKind::rendered_boundary_words);

  // The report file is the result's text, pretty, without a final line break.
  const std::string report = testing::read_file(artifact("talk-clean-report.json"));
  EXPECT_EQ(report, to_pretty_json(write_cleanup_report(*cleaned)));
  EXPECT_EQ(OrderedJson::parse(report).size(), 26u);
  EXPECT_TRUE(std::filesystem::exists(artifact("talk-clean-transcript.json")));
  EXPECT_TRUE(std::filesystem::exists(artifact("talk-clean-verification-transcript.json")));
  EXPECT_FALSE(std::filesystem::exists(artifact("talk-clean-filler-analysis.json")));

  const auto lineage = testing::recorded_lineage(context_.artifacts_dir, artifact("talk-clean.MOV"));
  ASSERT_TRUE(lineage.has_value());
  EXPECT_EQ(lineage->lossy_generations.value, 0u);
}

TEST_F(CleanupSpeechTest, AacOutputIsOneLossyGenerationAndIsNotCleanedAgain) {
  const auto input = add_speech(ToneSpeech::mov_pcm, "talk.mov");
  const auto cleaned = clean(request(input, "talk-web.mp4", kShortenPauses));
  ASSERT_TRUE(cleaned.ok()) << cleaned.error().single_line();
  const auto lineage = testing::recorded_lineage(context_.artifacts_dir, artifact("talk-web.mp4"));
  ASSERT_TRUE(lineage.has_value());
  EXPECT_EQ(lineage->lossy_generations.value, 1u);

  const auto again = clean(request(".marlet/artifacts/talk-web.mp4", "talk-web-again.mov", kShortenPauses));
  ASSERT_FALSE(again.ok());
  EXPECT_TRUE(again.error().single_line().starts_with(
      "audio fidelity guard: input .marlet/artifacts/talk-web.mp4 is a known lossy Zuvo delivery"))
      << again.error().single_line();
  EXPECT_FALSE(std::filesystem::exists(artifact("talk-web-again.mov")));
}

TEST_F(CleanupSpeechTest, UnsupportedFillerLanguageStopsWithThePlanReport) {
  const auto input = add_speech(ToneSpeech::mov_pcm, "talk.mov");
  auto args = request(input, "talk-auto.mov", {true, false, false, true});
  args.language = "auto";
  const auto stopped = clean(args);
  ASSERT_FALSE(stopped.ok());
  EXPECT_TRUE(stopped.error().single_line().starts_with(
      "cleanup plan needs review before rendering; report=.marlet/artifacts/talk-auto-report.json: "))
      << stopped.error().single_line();
  EXPECT_EQ(engine_.stage_runs(PerformanceStage::speech_render), 0u);
  EXPECT_FALSE(std::filesystem::exists(artifact("talk-auto.mov")));
  const auto report = OrderedJson::parse(testing::read_file(artifact("talk-auto-report.json")));
  EXPECT_EQ(report.size(), 10u);
  EXPECT_FALSE(report.contains("acceleration"));
  EXPECT_FALSE(report.contains("encoder"));
  EXPECT_FALSE(report.contains("output_path"));
  EXPECT_EQ(report["filler_analysis"]["status"], "unsupported_language");
  EXPECT_EQ(report["validation"]["status"], "needs_review");
}

TEST_F(CleanupSpeechTest, TakenNamesAreRefusedBeforeAnyChildRuns) {
  const auto input = add_speech(ToneSpeech::mov_pcm, "talk.mov");
  testing::write_file(artifact("talk-clean-verification-transcript.json"), "mine");
  const auto refused = clean(request(input, "talk-clean.mov", kShortenPauses));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(testing::whisper_standin_runs(scratch_.path("standin")).size(), 0u);
  EXPECT_EQ(testing::read_file(artifact("talk-clean-verification-transcript.json")), "mine");
  EXPECT_FALSE(std::filesystem::exists(artifact("talk-clean-report.json")));
}

}  // namespace
}  // namespace zuvo
