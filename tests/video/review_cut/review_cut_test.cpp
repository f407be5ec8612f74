// Review cuts end to end on the 16 kHz tone-speech clip: real FFmpeg renders and extractions,
// the whisper-cli stand-in for every transcription, hand-written reviews and baseline reports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "support/artifact_listing.h"
#include "support/ffmpeg_standin.h"
#include "support/media_fixtures.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "support/tone_speech.h"
#include "support/whisper_standin.h"
#include "video/audio_review/review_document.h"
#include "video/engine/engine_context.h"
#include "video/keep_range/keep_range_render.h"
#include "video/media/media_probe.h"
#include "video/review_cut/combined_cleanup_validation.h"
#include "video/review_cut/render_cut.h"
#include "video/workspace/file_stamp.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

// Formats a boundary as the refusal messages print it, with three decimals: 1 becomes "1.000" and
// 0.66 becomes "0.660".
std::string boundary_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

class ReviewCutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The copy has to come first: the duration below is probed from this file, and review_of
    // hashes it.
    testing::copy_fixture_file(testing::tone_speech_fixture(testing::ToneSpeech::mov_pcm), workspace_.root(),
                               "talk.mov");
    words_ = testing::scripted_words(testing::tone_script());
    duration_ = duration_of("talk.mov");
  }

  // Probes through the engine, so reviews carry the length the program itself reads from the file,
  // not a number written into the test.
  double duration_of(const std::string& path) {
    const auto probed = engine_.run(probe_media(engine_.context(), path));
    EXPECT_TRUE(probed.ok()) << probed.error().single_line();
    return probed->duration_seconds;
  }

  // The scripted word written as `text` ("um", "today.").
  const testing::ScriptedWord& word(std::string_view text) const {
    // The match is exact, punctuation and case included, and the first one wins. An unknown text
    // throws, so a misspelt word stops the test instead of yielding a made-up range.
    for (const auto& scripted : words_) {
      if (scripted.text == text) return scripted;
    }
    throw std::logic_error("no scripted word " + std::string(text));
  }

  // The word with 40 ms of the quiet around it.
  ClipRange around(std::string_view text) const {
    // A word from 0.70 to 0.95 s gives 0.66 to 0.99 s, so the cut's edges fall beside the word and
    // not on it.
    return {word(text).start_seconds - 0.04, word(text).end_seconds + 0.04};
  }

  // Hashes the file as it is at this moment, so the input has to exist already and a later change
  // to it no longer matches the review.
  Review review_of(const std::string& input_path, double duration) const {
    Review review;
    review.input_path = input_path;
    review.source_sha256 = sha256_file(workspace_.path(input_path)).value();
    review.duration_seconds = duration;
    return review;
  }

  // The host model's removal of exactly `range`.
  static void add_host_removal(Review& review, const ClipRange& range) {
    // The assessment is created on the first call and later calls append to it.
    if (!review.agent_assessment) review.agent_assessment = AgentAssessment{"host-model", "remove fillers", {}};
    // Ids count from 1 by the number of choices already there, so a review's first choice is
    // "host-1"; the refusal test relies on that id to name the choice from an intent.
    const std::string id = "host-" + std::to_string(review.agent_assessment->choices.size() + 1);
    review.agent_assessment->choices.push_back(AgentChoice{id, Decision::remove, range, "listened", {}});
  }

  // A listener's exact selection, in a sample starting at `sample_start`.
  static void add_selection(Review& review, const ClipRange& range, double sample_start, double context = 4) {
    // The selection is in source seconds and counts as valid only within its sample, from
    // `sample_start` to `sample_start + context`. With a start of 0 and the default 4 s, a
    // selection ending at 4.5 s would not count, so later words need a later start or a longer
    // context.
    RemovalIntent intent;
    // Both numbers are taken before the push at the end, so the row and its event get the same
    // one.
    intent.id = "row-" + std::to_string(review.removal_intents.size() + 1);
    intent.event_id = "event-" + std::to_string(review.removal_intents.size() + 1);
    intent.label = "Selected";
    intent.remove = true;
    intent.boundary_status = "exact";
    intent.sample_path = "sample.wav";
    intent.sample_source_start_seconds = sample_start;
    intent.selection = SelectedRange{range.start_seconds, range.end_seconds, context};
    review.removal_intents.push_back(std::move(intent));
  }

  // Returns the path relative to the workspace root, which is the form the cut's arguments take
  // and the result repeats as `selected_review_path`.
  std::string save(const Review& review, const std::string& name) {
    const auto saved = write_review_document(artifacts() / name, review);
    EXPECT_TRUE(saved.ok()) << saved.error().single_line();
    return ".marlet/artifacts/" + name;
  }

  // A review whose one automatic range the host model also removes, saved as "review.json".
  std::string save_host_removal_review(const ClipRange& range) {
    // The same range goes in as the automatic range and as the host's choice. Coverage compares
    // the bounds to about a microsecond, so a host range that merely overlaps would not do.
    Review review = review_of("talk.mov", duration_);
    review.automatic_ranges = {range};
    add_host_removal(review, range);
    return save(review, "review.json");
  }

  // Returns a changed context and leaves the engine's own as it was. In `respell`, "1:um:hum"
  // makes the first run write "hum" for "um", and "2:we:" with nothing after the last colon drops
  // "we" from the second run.
  EngineContext with_standin(testing::WhisperStandin behaviour = {}) {
    const auto program = testing::write_whisper_standin(tools_.path("whisper"), behaviour);
    const auto model = testing::write_whisper_model(tools_.path("models"), "ggml-base.en.bin");
    return testing::with_whisper(engine_.context(), program, model);
  }

  // Speed and fade keep the defaults of RenderCutArgs; a test sets them only where they matter.
  static RenderCutArgs review_args(const std::string& review_path, const std::string& input_path = "talk.mov") {
    RenderCutArgs args;
    args.input_path = input_path;
    args.review_path = review_path;
    args.output_name = "cut.mov";
    return args;
  }

  // Runs the whole cut to its end, so files can be examined as soon as this returns.
  Result<Json> cut(const EngineContext& context, RenderCutArgs args) {
    return engine_.run(render_cut(context, std::move(args)));
  }

  const fs::path& artifacts() const { return engine_.context().artifacts_dir; }
  bool artifact_exists(const std::string& name) const { return fs::exists(artifacts() / name); }
  // The evidence files of local checks carry "-local-" in their names. They come back in sorted
  // order because artifact_names yields a set, so tests can compare them with a fixed list.
  std::vector<std::string> local_artifacts() const {
    std::vector<std::string> local;
    for (const auto& name : testing::artifact_names(artifacts())) {
      if (name.find("-local-") != std::string::npos) local.push_back(name);
    }
    return local;
  }

  testing::TempWorkspace workspace_;
  testing::TempWorkspace tools_;
  // Built from workspace_'s root, so it must stay declared after workspace_: members are
  // initialised in declaration order and destroyed in reverse.
  testing::TestEngine engine_{workspace_.root()};
  std::vector<testing::ScriptedWord> words_;
  double duration_ = 0;
};

// The plainest automatic cut: the range touches no meaningful word, so it needs neither a host
// choice nor a local check, and comparing the words of source and output decides.
TEST_F(ReviewCutTest, AnAutomaticRangeOverAFillerOnlyIsCheckedAgainstTheOutputsWords) {
  Review review = review_of("talk.mov", duration_);
  review.automatic_ranges = {around("um")};
  const std::string path = save(review, "review.json");
  const auto context = with_standin();

  const auto result = cut(context, review_args(path));
  ASSERT_TRUE(result.ok()) << result.error().single_line();
  EXPECT_EQ((*result)["speech_validation"], "retained_words_passed; listening_review_pending");
  EXPECT_EQ((*result)["selected_review_path"], path);
  // The fade was not set in the arguments, so 5 ms is the default for this cut.
  EXPECT_EQ((*result)["audio_fade_ms"], 5);
  EXPECT_FALSE(result->contains("audio_preservation_report"));
  // One removal inside the clip leaves a piece before it and a piece after it.
  EXPECT_EQ((*result)["kept_ranges"].size(), 2u);
  // The unprimed source transcript has no word inside the range: no local check ran.
  EXPECT_TRUE(local_artifacts().empty());
  EXPECT_TRUE(artifact_exists("cut.mov-combined-source.json"));
  EXPECT_TRUE(artifact_exists("cut.mov-combined-verification.json"));
  // One run for the source and one for the output. A local check would add runs of its own for the
  // excerpt.
  EXPECT_EQ(testing::whisper_standin_runs(tools_.path("whisper")).size(), 2u);
}

// A lost word is found only after rendering, so unlike the refusals before a render this one
// leaves the file in place and names it in the message.
TEST_F(ReviewCutTest, ARetainedWordMissingFromTheOutputNeedsReviewAndKeepsTheOutput) {
  Review review = review_of("talk.mov", duration_);
  review.automatic_ranges = {around("um")};
  const std::string path = save(review, "review.json");
  // Word 4 is "we" (Hello, um, today, we): only the output's transcript (the second run) loses it.
  const auto context = with_standin({.respell = "2:we:"});

  const auto result = cut(context, review_args(path));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().single_line(),
            "combined cleanup needs review: retained words missing; diagnostic output=.marlet/artifacts/cut.mov");
  EXPECT_TRUE(artifact_exists("cut.mov"));
}

TEST_F(ReviewCutTest, RefusalsBeforeAnythingIsRendered) {
  const auto context = with_standin();
  // "today." is a meaningful word, so removing it automatically needs a host choice for the same
  // range, and this review has none.
  Review uncovered = review_of("talk.mov", duration_);
  uncovered.automatic_ranges = {around("today.")};
  // With the matching host choice added, the fade of 6 ms is what remains to refuse in its case.
  Review covered = uncovered;
  add_host_removal(covered, around("today."));
  // A host choice that a removal intent names does not cover the range either.
  Review named = uncovered;
  // This must be the first choice added, because the intent below refers to it by the id "host-1".
  add_host_removal(named, around("today."));
  // The selection lies on another word, so it is the shared id and not an overlap that takes the
  // choice away from "today.".
  add_selection(named, around("Hello,"), 0);
  named.removal_intents.back().event_id = "host-1";
  // No automatic ranges here, so the boundary rules don't apply and the speed or the input path is
  // what gets refused.
  Review selections = review_of("talk.mov", duration_);
  add_selection(selections, around("um"), 0);

  const struct {
    const char* name;
    Review review;
    // Unset leaves the default fade in place.
    std::optional<std::uint16_t> fade_ms;
    double speed;
    std::string input_path;
    std::string message;
  } cases[] = {
      {"uncovered", uncovered, std::nullopt, 1, "talk.mov", std::string(kCombinedBoundariesNeedReview)},
      {"named by an intent", named, std::nullopt, 1, "talk.mov", std::string(kCombinedBoundariesNeedReview)},
      {"fade above 5", covered, 6, 1, "talk.mov", std::string(kCombinedBoundariesNeedReview)},
      {"retimed", selections, std::nullopt, 1.5, "talk.mov", "finalize automatic cleanup at1x before retiming"},
      {"another source", selections, std::nullopt, 1, "other.mov", "review belongs to a different input source"},
  };
  for (const auto& c : cases) {
    const std::string path = save(c.review, std::string(c.name) + ".json");
    // "other.mov" is never created in the workspace, yet the expected message is about the
    // review's source and not about a missing file.
    RenderCutArgs args = review_args(path, c.input_path);
    if (c.fade_ms) args.audio_fade_ms = U16{*c.fade_ms};
    args.playback_speed = c.speed;
    // The first three letters tell the outputs apart: "unc-cut.mov", "nam-cut.mov", "fad-cut.mov",
    // "ret-cut.mov" and "ano-cut.mov".
    args.output_name = std::string(c.name).substr(0, 3) + "-cut.mov";
    // Copied out first, because `args` is moved into the call and its name is needed afterwards.
    const std::string output = args.output_name;
    const auto result = cut(context, std::move(args));
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error().single_line(), c.message) << c.name;
    EXPECT_FALSE(artifact_exists(output)) << c.name;
  }
  // None of the refusals got as far as a local check, whose files would stay behind.
  EXPECT_TRUE(local_artifacts().empty());
}

// The host choice covers the range, so the local check does run, but the range holds "today." and
// no filler. The precheck must therefore fail and leave enough on disk to see why.
TEST_F(ReviewCutTest, AFailedPrecheckLeavesItsEvidenceAndTheRefusalNamesIt) {
  const ClipRange range = around("today.");
  const std::string path = save_host_removal_review(range);

  const auto result = cut(with_standin(), review_args(path));
  ASSERT_FALSE(result.ok());
  const std::string evidence_path = ".marlet/artifacts/cut.mov-local-0-evidence.json";
  // The message gives the range to the millisecond, with an en dash between the bounds, and ends
  // with the evidence file's path.
  EXPECT_EQ(result.error().single_line(),
            "review cut " + boundary_text(range.start_seconds) + "\u2013" + boundary_text(range.end_seconds) +
                "s needs boundary validation: local filler boundaries unresolved; evidence=" + evidence_path);
  const std::string text = testing::read_file(workspace_.path(evidence_path));
  const Json evidence = Json::parse(text);
  EXPECT_EQ(text, evidence.dump());  // compact, keys in byte order
  EXPECT_EQ(evidence["precheck_passed"], false);
  EXPECT_EQ(evidence["quiet_flanks_passed"], false);
  EXPECT_EQ(evidence["identity_authority"], "model");
  EXPECT_EQ(evidence["input_path"], "talk.mov");
  EXPECT_EQ(evidence["method"], std::string(kLocalValidationMethod));
  EXPECT_EQ(evidence["ordinary_path"], ".marlet/artifacts/cut.mov-local-0-ordinary.json");
  EXPECT_EQ(evidence["primed_path"], ".marlet/artifacts/cut.mov-local-0-primed.json");
  // The evidence keeps the range on the source's clock, not relative to the excerpt.
  EXPECT_EQ(evidence["removed"], Json({{"start_seconds", range.start_seconds}, {"end_seconds", range.end_seconds}}));
  // The range starts about 1 s in: the context starts at sample 0.
  EXPECT_EQ(evidence["source_offset_seconds"], 0.0);
  EXPECT_EQ(evidence["source_sha256"], sha256_file(workspace_.path("talk.mov")).value());
  // No candidate and no verification file: the check stops at the failed precheck, before it
  // builds and transcribes a trial cut.
  EXPECT_EQ(local_artifacts(), (std::vector<std::string>{"cut.mov-local-0-context.wav", "cut.mov-local-0-evidence.json",
                                                         "cut.mov-local-0-ordinary.json",
                                                         "cut.mov-local-0-primed.json"}));
  EXPECT_FALSE(artifact_exists("cut.mov"));
}

TEST_F(ReviewCutTest, ASourceRewrittenDuringTheLocalValidationIsRefused) {
  const ClipRange range = around("um");
  const std::string path = save_host_removal_review(range);
  // The source transcript (the first run) hears "um" as a meaningful word, so the range is checked locally,
  // where the filler is heard as one; the source grows by a byte while its excerpt is transcribed.
  auto context = with_standin({.keep_fillers = true, .respell = "1:um:hum"});
  // The selector picks the FFmpeg run whose arguments name the context excerpt, so the source
  // changes after the cut has begun but before its local check is over.
  const auto ffmpeg = testing::write_ffmpeg_standin(
      tools_.path("ffmpeg"), {.append_byte_to = workspace_.path("talk.mov"), .run_selector = "-local-0-context.wav"});
  context = testing::with_ffmpeg(context, ffmpeg, AccelerationMode::software, AccelerationMode::software,
                                 std::chrono::milliseconds(30000));

  const auto result = cut(context, review_args(path));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().single_line(), "review cut " + boundary_text(range.start_seconds) + "\u2013" +
                                              boundary_text(range.end_seconds) +
                                              "s needs boundary validation: source changed during local validation");
  // Everything before the last step passed: the precheck and the candidate's transcript.
  const Json evidence = Json::parse(testing::read_file(artifacts() / "cut.mov-local-0-evidence.json"));
  // The evidence still reports a passed precheck, so the refusal comes from the changed source and
  // not from what was heard.
  EXPECT_EQ(evidence["precheck_passed"], true);
  EXPECT_EQ(evidence["quiet_flanks_passed"], true);
  EXPECT_TRUE(artifact_exists("cut.mov-local-0-candidate.wav"));
  EXPECT_TRUE(artifact_exists("cut.mov-local-0-verification.json"));
  EXPECT_FALSE(artifact_exists("cut.mov"));
}

// The full path of a host removal: local check, render, word comparison, then proof from the
// samples.
TEST_F(ReviewCutTest, AValidatedHostRemovalRendersAndIsProvenFromTheSamples) {
  const ClipRange range = around("um");
  const std::string path = save_host_removal_review(range);
  // The source transcript (the first run) hears "um" as the meaningful "hum": the range is
  // checked locally, and after the render the output lacks that word, so the samples decide.
  const auto result = cut(with_standin({.keep_fillers = true, .respell = "1:um:hum"}), review_args(path));
  ASSERT_TRUE(result.ok()) << result.error().single_line();
  // The verdict reads the same as when the words alone suffice; the extra report below is what
  // shows that the samples were compared.
  EXPECT_EQ((*result)["speech_validation"], "retained_words_passed; listening_review_pending");
  EXPECT_EQ((*result)["audio_preservation_report"], ".marlet/artifacts/cut.mov-machine-audio-preservation.json");
  // All six files of a completed local check, including the candidate and its verification, which
  // a failed precheck does not reach.
  EXPECT_EQ(local_artifacts(),
            (std::vector<std::string>{"cut.mov-local-0-candidate.wav", "cut.mov-local-0-context.wav",
                                      "cut.mov-local-0-evidence.json", "cut.mov-local-0-ordinary.json",
                                      "cut.mov-local-0-primed.json", "cut.mov-local-0-verification.json"}));
  const Json machine = Json::parse(testing::read_file(artifacts() / "cut.mov-machine-audio-preservation.json"));
  EXPECT_EQ(machine["passed"], true);
  EXPECT_EQ(machine["input"], "talk.mov");
  EXPECT_EQ(machine["output"], ".marlet/artifacts/cut.mov");
}

TEST_F(ReviewCutTest, WhenTheListenerRemovedEveryMeaningfulWordTheWordComparisonIsSkipped) {
  Review review = review_of("talk.mov", duration_);
  // The selection takes every word; the automatic range lies in the lead-in, where no word is.
  add_selection(review, {word("Hello,").start_seconds - 0.04, word("everyone.").end_seconds + 0.04}, 0, 10);
  // With words in the transcript but none in this range, no host choice is needed. The 10 s
  // context of the selection above has to reach past "everyone.", or the selection would not count
  // as valid.
  review.automatic_ranges = {{0.05, 0.2}};
  const std::string path = save(review, "review.json");

  const auto result = cut(with_standin(), review_args(path));
  ASSERT_TRUE(result.ok()) << result.error().single_line();
  // This verdict rests on the listener's selections and the retained audio; it claims nothing
  // about retained words, as none are left to compare.
  EXPECT_EQ((*result)["speech_validation"], "human_selections_applied; retained_audio_passed");
  EXPECT_EQ((*result)["audio_preservation_report"], ".marlet/artifacts/cut.mov-audio-preservation.json");
  // The output was transcribed, but no machine comparison ran.
  EXPECT_TRUE(artifact_exists("cut.mov-combined-verification.json"));
  // The machine report has its own name, so its absence is told apart from the selections' report
  // above.
  EXPECT_FALSE(artifact_exists("cut.mov-machine-audio-preservation.json"));
}

// Handles dragged on the page land anywhere: here every kept piece ends 1 ms after a frame
// boundary. The cut keeps whole frames, and the retained audio is proven on the ranges as cut.
TEST_F(ReviewCutTest, SelectionsOffTheFrameGridAreCutOnItAndTheirRetainedAudioIsProven) {
  Review review = review_of("talk.mov", duration_);
  std::vector<ClipRange> asked;
  for (const char* text : {"um", "the", "uh", "watching"}) {
    const ClipRange range = around(text);
    // Moves the start to 1 ms past a frame boundary: 0.66 / 0.04 is 16.5, which floors to 16 and
    // gives 0.64 + 0.001 = 0.641 s.
    const double start = std::floor(range.start_seconds / 0.04) * 0.04 + 0.001;
    asked.push_back({start, range.end_seconds});
    // The sample begins 1 s before the selection, but not before the file, so each selection fits
    // in the default 4 s context.
    add_selection(review, asked.back(), std::max(0.0, start - 1));
  }
  const auto result = cut(engine_.context(), review_args(save(review, "review.json")));
  ASSERT_TRUE(result.ok()) << result.error().single_line();
  EXPECT_EQ((*result)["speech_validation"], "human_selections_applied; retained_audio_passed");

  const Json& kept = (*result)["kept_ranges"];
  // Four separate removals leave five pieces.
  ASSERT_EQ(kept.size(), asked.size() + 1);
  double total = 0;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const double start = kept[i]["start_seconds"].get<double>();
    const double end = kept[i]["end_seconds"].get<double>();
    total += end - start;
    // Every piece has to start on a multiple of 0.04 s, the length of a 25 fps frame.
    EXPECT_NEAR(start / 0.04, std::round(start / 0.04), 1e-6) << i;
    // The piece before each selection keeps the frame the selection starts inside.
    if (i < asked.size()) {
      // A selection from 0.641 s ends the piece before it at 0.641 + 0.039 = 0.68 s, the end of
      // the frame from 0.64 s.
      EXPECT_NEAR(end, asked[i].start_seconds + 0.039, 1e-6) << i;
    }
  }
  // The file may differ from the sum of its pieces by one frame, while the removed time below is
  // computed from the ranges and must agree almost exactly.
  EXPECT_NEAR((*result)["output_duration_seconds"].get<double>(), total, 0.04);
  EXPECT_NEAR((*result)["removed_seconds"].get<double>(), duration_ - total, 1e-6);
}

// The listener reviewed a cleaned copy, but the cut is made from the original: its selections move
// to the original's clock, and the baseline's own cut is made again with its crossfade.
TEST_F(ReviewCutTest, AResidualReviewCutsTheOriginalWithTheBaselineCrossfades) {
  // The cleaned baseline: the original without 0.4 s of its long pause, crossfaded over 0.12 s.
  const std::vector<ClipRange> baseline_kept = {{0, 3.1}, {3.5, duration_}};
  KeepRangeRequest cleanup;
  cleanup.input_path = "talk.mov";
  cleanup.keep_ranges = baseline_kept;
  // One entry for the single join between the two kept ranges.
  cleanup.joins = Crossfades{{0.12}};
  cleanup.output_name = "cleaned.mov";
  const auto cleaned_render = engine_.run(render_keep_ranges(engine_.context(), cleanup));
  ASSERT_TRUE(cleaned_render.ok()) << cleaned_render.error().single_line();
  const std::string cleaned = ".marlet/artifacts/cleaned.mov";
  // The paths must name the original as input and the cleaned file as output, or the report would
  // not belong to this baseline; only the crossfade varies.
  const auto report = [&](double crossfade) {
    return Json({{"crossfade_seconds", crossfade},
                 {"input_path", "talk.mov"},
                 {"output_path", cleaned},
                 {"removals", Json::array()}})
        .dump();
  };
  // 0.12 s is usable, 0.25 s is above what a baseline with a join may carry, and the last report
  // is sound in content but lies outside the artifacts directory.
  workspace_.write(".marlet/artifacts/cleaned-report.json", report(0.12));
  workspace_.write(".marlet/artifacts/wide-report.json", report(0.25));
  workspace_.write("outside-report.json", report(0.12));

  // The review is on the cleaned file's clock, shorter than the original by the 0.4 s between 3.1
  // and 3.5.
  Review review = review_of(cleaned, duration_ - 0.4);
  review.baseline_source =
      BaselineSource{"talk.mov", review_of("talk.mov", duration_).source_sha256, baseline_kept,
                     ".marlet/artifacts/cleaned-report.json"};
  // "uh" on the baseline's clock, 0.4 s earlier than in the original.
  const ClipRange uh = around("uh");
  // "uh" comes after the removed pause, hence the shift of 0.4 s. The sample starts at 2.5 s so
  // that its 4 s context holds the selection.
  add_selection(review, {uh.start_seconds - 0.4, uh.end_seconds - 0.4}, 2.5);
  const std::string path = save(review, "residual.json");
  // Copies of the complete review that differ in the report path alone, so each refusal has a
  // single cause.
  Review wide = review;
  wide.baseline_source->report_path = ".marlet/artifacts/wide-report.json";
  Review outside = review;
  outside.baseline_source->report_path = "outside-report.json";

  const struct {
    const char* name;
    std::string review_path;
    std::string input_path;
    std::uint16_t fade_ms;
    std::string message;
  } refusals[] = {
      {"the baseline's own clock", path, cleaned, 10, "review belongs to a different input source"},
      {"no smoothing", path, "talk.mov", 0, "review joins need 1..200 ms smoothing"},
      {"crossfade too long", save(wide, "wide.json"), "talk.mov", 10, "invalid baseline audio treatment"},
      {"report outside", save(outside, "outside.json"), "talk.mov", 10, "baseline report outside artifacts"},
  };
  // All four refusals use the same output name as the successful cut below, which therefore has to
  // stay free until then.
  for (const auto& c : refusals) {
    RenderCutArgs args = review_args(c.review_path, c.input_path);
    args.audio_fade_ms = U16{c.fade_ms};
    const auto refused = cut(engine_.context(), std::move(args));
    ASSERT_FALSE(refused.ok()) << c.name;
    EXPECT_EQ(refused.error().single_line(), c.message) << c.name;
    EXPECT_FALSE(artifact_exists("cut.mov")) << c.name;
  }

  RenderCutArgs args = review_args(path);
  args.audio_fade_ms = U16{10};
  const auto result = cut(engine_.context(), std::move(args));
  ASSERT_TRUE(result.ok()) << result.error().single_line();
  // On the original's clock: the baseline's cut and the new one around "uh", each edge moved
  // to the start of the first 25 fps frame at or after it.
  const Json& kept = (*result)["kept_ranges"];
  // Two cuts, the baseline's pause and the new one around "uh", leave three pieces.
  ASSERT_EQ(kept.size(), 3u);
  // The three pieces flattened to start, end, start, end and so on: index 3 is the end of the
  // second piece, compared with the start of "uh".
  const std::vector<double> bounds = {0, 3.1, 3.5, uh.start_seconds, uh.end_seconds, duration_};
  for (std::size_t i = 0; i < 6; ++i) {
    const double edge = kept[i / 2][i % 2 == 0 ? "start_seconds" : "end_seconds"].get<double>();
    // An edge may move later by less than one frame and never earlier: 3.1 / 0.04 is 77.5, so that
    // edge goes to frame 78 at 3.12 s, and 3.5 goes to 3.52 s.
    EXPECT_GE(edge, bounds[i] - 1e-9) << i;
    EXPECT_LT(edge, bounds[i] + 0.04) << i;
    EXPECT_NEAR(edge / 0.04, std::round(edge / 0.04), 1e-6) << i;
  }
  // No single fade describes this cut, so the field is null and the list below gives one value for
  // each join.
  EXPECT_EQ((*result)["audio_fade_ms"], nullptr);
  // The join at the old pause keeps the baseline's 0.12 s; the new join at "uh" takes the 10 ms
  // asked for.
  EXPECT_EQ((*result)["applied_audio_fade_seconds"], Json::parse("[0.12, 0.01]"));
  EXPECT_EQ((*result)["speech_validation"], "human_selections_applied; retained_audio_passed");
  EXPECT_EQ((*result)["audio_preservation_report"], ".marlet/artifacts/cut.mov-audio-preservation.json");
  EXPECT_EQ((*result)["input_path"], "talk.mov");
}

}  // namespace
}  // namespace zuvo
