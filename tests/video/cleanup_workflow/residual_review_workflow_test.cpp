// The review tool's "cleanup" action end to end on tone speech: a real speech cleanup into
// a lossless baseline, the residual sound analysis of it and the review linked back to the
// original, with real FFmpeg and the whisper-cli stand-in.
#include "video/cleanup_workflow/residual_review_workflow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/artifact_listing.h"
#include "support/media_fixtures.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "support/tone_speech.h"
#include "support/whisper_standin.h"
#include "video/audio_review/review_audio_events.h"
#include "video/audio_review/review_document.h"
#include "video/audio_review/review_loader.h"
#include "video/review_cut/render_cut.h"
#include "video/workspace/file_stamp.h"

namespace zuvo {
namespace {

constexpr CleanupPolicy kKeepFillers{false, true, true, true};
constexpr CleanupPolicy kWholeCleanupPolicy{true, true, true, true};

class ResidualReviewWorkflowTest : public ::testing::Test {
 protected:
  ResidualReviewWorkflowTest() {
    testing::copy_fixture_file(testing::cleanup_scenario_fixture(testing::CleanupScenario::mov_pcm),
                               workspace_.root(), "talk.mov");
    testing::copy_fixture_file(testing::clean_speech_fixture(), workspace_.root(), "clean.mov");
  }

  EngineContext standin(const testing::WhisperStandin& hooks, const std::string& folder) {
    const auto program = testing::write_whisper_standin(scratch_.path(folder), hooks);
    return testing::with_whisper(engine_.context(), program,
                                 testing::write_whisper_model(scratch_.path("models"), "ggml-base.en.bin"));
  }

  // The scenario as Whisper would hear it: um and uh kept in the ordinary pass, and the
  // false start's "think" (the ninth word) stretched over the cough after it.
  static testing::WhisperStandin scenario_hearing() {
    testing::WhisperStandin hooks;
    hooks.keep_fillers = true;
    hooks.stretched_word = 9;
    return hooks;
  }

  static CleanupSpeechArgs baseline(std::string input, std::string output, CleanupPolicy policy) {
    CleanupSpeechArgs args;
    args.input_path = std::move(input);
    args.output_name = std::move(output);
    args.edit_prompt = "clean up the coughs and long pauses";
    args.policy = policy;
    return args;
  }

  static SoundPolicy fillers() { return {"and the ums", SoundLanguage::en, {SoundClass::filler}}; }

  Result<Json> cleanup(const EngineContext& context, CleanupSpeechArgs args, SoundPolicy policy,
                       const std::string& output_name) {
    ReviewArgs request{ReviewAction{CleanupReviewRequest{std::move(args), std::move(policy)}}, output_name};
    return engine_.run(review_audio_events(context, std::move(request)));
  }

  std::filesystem::path artifact(const std::string& name) const { return engine_.context().artifacts_dir / name; }
  std::string digest(const std::filesystem::path& file) const { return sha256_file(file).value(); }

  testing::TempWorkspace workspace_;
  testing::TempWorkspace scratch_;
  testing::TestEngine engine_{workspace_.root()};
};

std::string failure_of(const Result<Json>& result) { return result.ok() ? "<ok>" : result.error().single_line(); }

TEST_F(ResidualReviewWorkflowTest, GatesRefuseBeforeAnyChildRuns) {
  const EngineContext context = standin({}, "gates");
  const auto request = [](std::string output, std::optional<std::string> language) {
    auto args = baseline("talk.mov", std::move(output), kKeepFillers);
    args.language = std::move(language);
    return args;
  };
  const SoundPolicy none{"nothing", SoundLanguage::en, {}};
  const struct {
    CleanupSpeechArgs baseline;
    SoundPolicy policy;
    std::string message;
  } cases[] = {
      // video_cleanup_speech accepts clip.MOV; the workflow wants its working MOV exactly.
      {request("clip.MOV", "en"), fillers(), "baseline output must be a lossless working MOV"},
      {request("clip.mp4", std::nullopt), fillers(), "baseline output must be a lossless working MOV"},
      {request("clip", std::nullopt), fillers(), "baseline output must be a lossless working MOV"},
      {request("clip.mov", "en"), none, "specify requested residual sound classes"},
      {request("clip.mov", "EN"), fillers(), "residual review currently supports English only"},
      {request("clip.mov", "auto"), fillers(), "residual review currently supports English only"},
      // In order: the output's form first, then the sound classes, then the language.
      {request("clip.MOV", "fr"), none, "baseline output must be a lossless working MOV"},
      {request("clip.mov", "fr"), none, "specify requested residual sound classes"},
  };
  const std::size_t events_before = context.performance->snapshot().events.size();
  for (const auto& c : cases) {
    EXPECT_EQ(failure_of(cleanup(context, c.baseline, c.policy, "gate.json")), c.message) << c.baseline.output_name;
  }
  EXPECT_EQ(context.performance->snapshot().events.size(), events_before);
  EXPECT_TRUE(testing::whisper_standin_runs(scratch_.path("gates")).empty());
  EXPECT_TRUE(testing::artifact_names(context.artifacts_dir).empty());
}

TEST_F(ResidualReviewWorkflowTest, AReviewReadyResidualOpensTheSourceLinkedReview) {
  const EngineContext context = standin(scenario_hearing(), "ready");
  const std::string original = digest(workspace_.path("talk.mov"));
  ::testing::internal::CaptureStderr();
  const auto result = cleanup(context, baseline("talk.mov", "talk-base.mov", kKeepFillers), fillers(), "wf.json");
  const std::string diagnostics = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(result.ok()) << result.error().single_line();

  const auto first = diagnostics.find("Zuvo workflow: baseline cleanup first\n");
  const auto second = diagnostics.find("Zuvo workflow: validated baseline -> residual sound analysis\n");
  ASSERT_NE(first, std::string::npos) << diagnostics;
  ASSERT_NE(second, std::string::npos) << diagnostics;
  EXPECT_LT(first, second);

  // The fillers stayed in the baseline and the review-only analysis hands them to the host,
  // through the review that is linked back to the original.
  EXPECT_EQ((*result)["status"], "review_ready");
  EXPECT_EQ((*result)["routing_mode"], "shadow; would-auto candidates still require human approval");
  EXPECT_EQ((*result)["open_arguments"]["review_path"], ".marlet/artifacts/wf-source-linked-review.json");
  EXPECT_EQ((*result)["open_arguments"]["presentation_path"], ".marlet/artifacts/wf-residual-presentation.json");
  EXPECT_FALSE(result->contains("final_cut_arguments"));
  EXPECT_EQ((*result)["report_path"], ".marlet/artifacts/wf.json");
  EXPECT_EQ((*result)["stage_order"], Json::array({"baseline_cleanup", "baseline_validation", "residual_analysis"}));
  const Json& stages = (*result)["stage_seconds"];
  ASSERT_EQ(stages.size(), 2u);
  EXPECT_GT(stages["baseline_cleanup_and_validation"].get<double>(), 0);
  EXPECT_GT(stages["residual_analysis"].get<double>(), 0);

  // The baseline member is the cleanup report, in generic form.
  const Json& base = (*result)["baseline"];
  EXPECT_EQ(base, Json::parse(testing::read_file(artifact("talk-base-report.json"))));
  EXPECT_EQ(base["output_path"], ".marlet/artifacts/talk-base.mov");
  EXPECT_EQ(base["validation"]["status"], "passed");
  EXPECT_EQ(base["filler_removal_count"], 0);

  const auto linked = load_review_for_source(context, ".marlet/artifacts/wf-source-linked-review.json");
  ASSERT_TRUE(linked.ok()) << linked.error().single_line();
  const auto residual = read_review_document(testing::read_file(artifact("wf-residual-review.json")));
  ASSERT_TRUE(residual.ok()) << residual.error().single_line();
  EXPECT_FALSE(residual->baseline_source.has_value());
  EXPECT_EQ(linked->input_path, ".marlet/artifacts/talk-base.mov");
  EXPECT_EQ(review_json_value(*linked)["events"], review_json_value(*residual)["events"]);
  EXPECT_FALSE(linked->events.empty());
  EXPECT_TRUE(linked->automatic_ranges.empty());
  ASSERT_TRUE(linked->baseline_source.has_value());
  EXPECT_EQ(linked->baseline_source->input_path, "talk.mov");
  EXPECT_EQ(linked->baseline_source->source_sha256, original);
  EXPECT_EQ(linked->baseline_source->report_path, ".marlet/artifacts/talk-base-report.json");
  ASSERT_EQ(linked->baseline_source->kept_ranges.size(), base["kept_ranges"].size());
  for (std::size_t i = 0; i < base["kept_ranges"].size(); ++i) {
    EXPECT_EQ(linked->baseline_source->kept_ranges[i].start_seconds, base["kept_ranges"][i]["start_seconds"]);
    EXPECT_EQ(linked->baseline_source->kept_ranges[i].end_seconds, base["kept_ranges"][i]["end_seconds"]);
  }

  const Json report = Json::parse(testing::read_file(artifact("wf.json")));
  EXPECT_EQ(report["algorithm"], "cleanup-residual-v1");
  EXPECT_EQ(report["original_source_sha256"], original);
  EXPECT_EQ(report["source_sha256"], digest(artifact("talk-base.mov")));
  EXPECT_EQ(report["result"], *result);
  EXPECT_EQ(report.size(), 4u);
  // The residual analysis keeps its own report under the workflow's stem.
  EXPECT_EQ(Json::parse(testing::read_file(artifact("wf-residual.json")))["source_sha256"],
            report["source_sha256"]);
}

TEST_F(ResidualReviewWorkflowTest, ANothingLeftResidualCutsTheOriginalInOnePass) {
  const EngineContext context = standin({}, "clean");
  const auto result = cleanup(context, baseline("clean.mov", "clean-base.mov", kWholeCleanupPolicy), fillers(), "tidy.json");
  ASSERT_TRUE(result.ok()) << result.error().single_line();
  // remove_fillers chose the automatic mode; nothing was left to review.
  EXPECT_EQ((*result)["routing_mode"], "experimental_validated_cleanup");
  EXPECT_EQ((*result)["status"], "no_review_candidates");
  EXPECT_FALSE(result->contains("open_arguments"));
  EXPECT_EQ((*result)["final_cut_arguments"],
            (Json{{"input_path", "clean.mov"}, {"review_path", ".marlet/artifacts/tidy-source-linked-review.json"}}));
  const Json& base = (*result)["baseline"];
  EXPECT_EQ(base["shortened_silence_count"], 1);
  ASSERT_EQ(base["kept_ranges"].size(), 2u);

  // The empty review of the baseline stays beside the linked copy that names the original.
  const auto resolved = read_review_document(testing::read_file(artifact("tidy-resolved-review.json")));
  ASSERT_TRUE(resolved.ok()) << resolved.error().single_line();
  EXPECT_TRUE(resolved->events.empty());
  EXPECT_FALSE(resolved->baseline_source.has_value());
  const auto linked = load_review_for_source(context, ".marlet/artifacts/tidy-source-linked-review.json");
  ASSERT_TRUE(linked.ok()) << linked.error().single_line();
  EXPECT_TRUE(linked->events.empty());
  ASSERT_TRUE(linked->baseline_source.has_value());
  EXPECT_EQ(linked->baseline_source->input_path, "clean.mov");

  // The cut tool takes the final arguments as they stand and renders from the original.
  RenderCutArgs cut;
  cut.input_path = (*result)["final_cut_arguments"]["input_path"];
  cut.review_path = (*result)["final_cut_arguments"]["review_path"].get<std::string>();
  cut.output_name = "clean-final.mov";
  const auto rendered = engine_.run(render_cut(context, std::move(cut)));
  ASSERT_TRUE(rendered.ok()) << rendered.error().single_line();
  EXPECT_EQ((*rendered)["input_path"], "clean.mov");
  ASSERT_EQ((*rendered)["kept_ranges"].size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR((*rendered)["kept_ranges"][i]["start_seconds"].get<double>(),
                base["kept_ranges"][i]["start_seconds"].get<double>(), 0.001);
    EXPECT_NEAR((*rendered)["kept_ranges"][i]["end_seconds"].get<double>(),
                base["kept_ranges"][i]["end_seconds"].get<double>(), 0.001);
  }
  EXPECT_NEAR((*rendered)["output_duration_seconds"].get<double>(), base["output_duration_seconds"].get<double>(),
              0.1);
}

TEST_F(ResidualReviewWorkflowTest, AFailedBaselineStartsNoAnalysis) {
  // The verification pass (the second run) loses "I", the retake's first word after the
  // false-start cut: the baseline cleanup fails its own check.
  testing::WhisperStandin lost = scenario_hearing();
  lost.respell = "2:I:";
  const EngineContext context = standin(lost, "lost");
  const auto result = cleanup(context, baseline("talk.mov", "lost-base.mov", kKeepFillers), fillers(), "lost.json");
  EXPECT_TRUE(failure_of(result).starts_with(
      "baseline cleanup not validated; residual analysis was not started: rendered cleanup needs review; "
      "report=.marlet/artifacts/lost-base-report.json: rendered transcript did not preserve boundary word 'I'"))
      << failure_of(result);
  EXPECT_EQ(testing::whisper_standin_runs(scratch_.path("lost")).size(), 2u);
  // The cleanup's own files stay for review; nothing of the analysis or the workflow exists.
  EXPECT_TRUE(std::filesystem::exists(artifact("lost-base-report.json")));
  for (const auto& name : testing::artifact_names(context.artifacts_dir)) {
    EXPECT_FALSE(name.starts_with("lost.") || name.starts_with("lost-residual") || name.starts_with("lost-source"))
        << name;
  }
}

TEST_F(ResidualReviewWorkflowTest, AnOriginalChangedDuringTheResidualAnalysisFails) {
  // The cleanup transcribes twice; from the third run on (the residual analysis's
  // transcription of the baseline) every run appends a byte to the original.
  testing::WhisperStandin moving;
  moving.append_to = workspace_.path("clean.mov");
  moving.append_from_run = 3;
  const EngineContext context = standin(moving, "moving");
  const std::string original = digest(workspace_.path("clean.mov"));
  const auto result = cleanup(context, baseline("clean.mov", "moved-base.mov", kKeepFillers), fillers(), "moved.json");
  EXPECT_EQ(failure_of(result), "original changed during workflow");
  EXPECT_GT(testing::whisper_standin_runs(scratch_.path("moving")).size(), 2u);
  // The baseline was made from the unchanged original; the files written so far stay and
  // the workflow report is never written.
  EXPECT_TRUE(std::filesystem::exists(artifact("moved-base.mov")));
  EXPECT_TRUE(std::filesystem::exists(artifact("moved-residual.json")));
  EXPECT_TRUE(std::filesystem::exists(artifact("moved-source-linked-review.json")));
  EXPECT_FALSE(std::filesystem::exists(artifact("moved.json")));
  EXPECT_NE(digest(workspace_.path("clean.mov")), original);
}

}  // namespace
}  // namespace zuvo
