// The analyze and open_analysis actions end to end over tone speech, real FFmpeg and
// the whisper-cli stand-in; the tagging stand-in through the digest seam.
#include "video/audio_review/sound_analysis.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/media_fixtures.h"
#include "support/tagging_standin.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "support/tone_speech.h"
#include "support/whisper_standin.h"
#include "video/audio_review/host_model_review.h"
#include "video/audio_review/presentation_row.h"
#include "video/audio_review/review_audio_events.h"

namespace zuvo {
namespace {

// A 16x16 picture at 1 fps over a tone: the container lasts as long as the sound.
std::filesystem::path long_clip(const std::string& name, const std::string& seconds) {
  // There is no -shortest, so the longer stream decides the length. With "300.01" the sound runs
  // 0.01 s past the 300 s picture, which is what takes the clip over the limit. A much shorter
  // sound would leave the picture in charge.
  return testing::cached_fixture(
      {name,
       {"-f", "lavfi", "-i", "color=c=gray:s=16x16:r=1:d=300", "-f", "lavfi", "-i",
        "sine=frequency=300:sample_rate=16000:duration=" + seconds, "-c:v", "libx264", "-preset", "ultrafast",
        "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le"}});
}

// Three seconds of a tone no stand-in word has: no words, no fillers.
std::filesystem::path wordless_clip() {
  return testing::cached_fixture(
      {"analysis-wordless.mov",
       {"-f", "lavfi", "-i", "color=c=gray:s=16x16:r=5:d=3", "-f", "lavfi", "-i",
        "sine=frequency=300:sample_rate=16000:duration=3", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
        "yuv420p", "-c:a", "pcm_s16le"}});
}

// 1.7 s of tone, 0.6 s of quiet pink noise, 1.7 s of tone: only the window starting at
// 1 s holds enough of the noise for the tagging stand-in to score a breath.
std::filesystem::path tagged_breath_clip() {
  // The three stretches are joined as raw samples: 1.7 s at 16000 Hz is 27200 samples and 0.6 s is
  // 9600, together 64000, or 4 s, the length of the picture added below.
  std::string pcm;
  for (const auto& [kind, seconds] : {std::pair{testing::TaggingSound::tone, 1.7},
                                      std::pair{testing::TaggingSound::quiet_pink, 0.6},
                                      std::pair{testing::TaggingSound::tone, 1.7}}) {
    const auto samples = testing::tagging_sound(kind, static_cast<std::size_t>(seconds * 16000));
    // append counts bytes, and each 16-bit sample takes two, so a 27200-sample stretch adds 54400
    // bytes.
    pcm.append(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
  }
  // The "-" input makes FFmpeg read the samples from standard input, so the rate, format and
  // channel count must be spelled out: raw PCM has no header. The sound is input 0 and the picture
  // input 1, hence the explicit maps.
  return testing::cached_fixture({"analysis-tagged-breath.mov",
                                  {"-f", "s16le", "-ar", "16000", "-ac", "1", "-i", "-", "-f", "lavfi", "-i",
                                   "color=c=gray:s=16x16:r=5:d=4", "-map", "1:v", "-map", "0:a", "-c:v", "libx264",
                                   "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-shortest"},
                                  pcm});
}

// Each test gets a new fixture object, with its own workspace, scratch folder and engine, so
// artifact names can be reused between tests but not within one.
class SoundAnalysisTest : public ::testing::Test {
 protected:
  SoundAnalysisTest() : engine_(workspace_.root()) {
    testing::copy_fixture_file(testing::tone_speech_fixture(testing::ToneSpeech::mov_pcm), workspace_.root(),
                               "talk.mov");
  }

  EngineContext context(const testing::WhisperStandin& behaviour = {}) {
    const auto program = testing::write_whisper_standin(scratch_.path("standin"), behaviour);
    const auto model = testing::write_whisper_model(scratch_.path("models"), "ggml-base.en.bin");
    return testing::with_whisper(engine_.context(), program, model);
  }

  Result<Json> analyze(const EngineContext& context, const std::string& input, std::vector<SoundClass> sounds,
                       const std::string& output_name, TaggingChecks checks = {}) {
    SoundAnalysisRequest request{input, SoundPolicy{"tidy the sounds", SoundLanguage::en, std::move(sounds)},
                                 output_name, false};
    return engine_.run(analyze_sound_review(context, std::move(request), checks));
  }

  Result<Json> open(const std::string& report_path, const std::string& output_name = "open.json") {
    ReviewArgs args{ReviewAction{OpenAnalysisRequest{report_path}}, output_name};
    return engine_.run(review_audio_events(engine_.context(), std::move(args)));
  }

  std::filesystem::path artifact(const std::string& name) const { return engine_.context().artifacts_dir / name; }

  // The order matters: members are built in the order they are declared, and engine_ is
  // constructed from the root of workspace_.
  testing::TempWorkspace workspace_;
  testing::TempWorkspace scratch_;
  testing::TestEngine engine_;
};

std::string message_of(const Result<Json>& result) { return result.ok() ? "<ok>" : result.error().message(); }

TEST_F(SoundAnalysisTest, FillersWithoutTaggingBecomeAReviewForTheHost) {
  // Breath needs the tagging folder, which is not configured here, while filler works from the
  // transcript. The analysis must go on with filler and report breath as unavailable instead of
  // failing as a whole.
  const auto result = analyze(context(), "talk.mov", {SoundClass::breath, SoundClass::filler}, "talk-sound.json");
  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_EQ((*result)["status"], "review_ready");
  EXPECT_EQ((*result)["unavailable_sound_classes"], Json::array({"breath"}));
  EXPECT_TRUE((*result)["unavailable_reason"].get<std::string>().ends_with(
      "\"I didn't check for breaths or coughs; that needs an optional add-on.\""));
  EXPECT_TRUE((*result)["automatic_result"].is_null());
  EXPECT_EQ((*result)["automatic_ranges"], Json::array());
  EXPECT_EQ((*result)["automatic_removals"], 0);
  EXPECT_EQ((*result)["routing_mode"], "shadow; would-auto candidates still require human approval");
  EXPECT_EQ((*result)["report_path"], ".marlet/artifacts/talk-sound.json");
  // The exact number is left open and only has to be at least one. Every later count, of event
  // ids, triage entries, rows and opened events, is compared with this value.
  const std::size_t review_count = (*result)["review_count"];
  ASSERT_GE(review_count, 1u);

  const Json report = Json::parse(testing::read_file(artifact("talk-sound.json")));
  EXPECT_EQ(report["algorithm"], "local-audio-review-v3");
  // The saved report embeds the very result that was returned, which lets a later open_analysis
  // work from the file alone.
  EXPECT_EQ(report["result"], *result);
  // Without tagging there is no model to name and there are no scored windows, so null and an
  // empty list are expected rather than missing keys.
  EXPECT_TRUE(report["model"].is_null());
  EXPECT_EQ(report["windows"], Json::array());
  // An assertion, because the loop below would pass without checking anything if the list were
  // empty.
  ASSERT_FALSE(report["fillers"].empty());
  for (const auto& filler : report["fillers"]) {
    EXPECT_EQ(filler["automatically_removed"], false);
    EXPECT_EQ(filler["automatic_removal_eligible"], false);
  }

  // The hand-off names every event of the review, and the page can read every row.
  const Json& open_arguments = (*result)["open_arguments"];
  EXPECT_EQ(open_arguments["review_path"], ".marlet/artifacts/talk-sound-review.json");
  EXPECT_EQ(open_arguments["presentation_path"], ".marlet/artifacts/talk-sound-presentation.json");
  // The arguments are fed unchanged into the parser for opening a review, so the host can pass
  // them on as they are.
  const auto hand_off = parse_open_args(open_arguments);
  ASSERT_TRUE(hand_off.ok()) << hand_off.error().message();
  // std::get throws if the trigger holds another alternative, so this line also checks the kind of
  // trigger.
  const auto& trigger = std::get<UncertainCleanupTrigger>(hand_off->trigger.value);
  // Both sizes are asserted before the loop, which indexes the two lists side by side. Triage must
  // follow the order of the event ids, not merely contain the same ones.
  ASSERT_EQ(trigger.event_ids.size(), review_count);
  ASSERT_EQ(hand_off->triage.size(), review_count);
  for (std::size_t i = 0; i < review_count; ++i) EXPECT_EQ(hand_off->triage[i].event_id, trigger.event_ids[i]);
  const Json presentation = Json::parse(testing::read_file(artifact("talk-sound-presentation.json")));
  EXPECT_EQ(presentation["source_sha256"], report["source_sha256"]);
  ASSERT_EQ(presentation["rows"].size(), review_count);
  for (const auto& row : presentation["rows"]) {
    const auto read = read_record<Row>(row);
    ASSERT_TRUE(read.ok()) << read.error().message();
    // Sample paths in the rows are relative to the workspace root, and each must name a file that
    // exists.
    EXPECT_TRUE(std::filesystem::exists(workspace_.path(read->sample_path)));
  }

  // open_analysis: the evidence package, nothing written.
  const auto package = open("talk.mov");
  // A media file inside the workspace is still not an analysis report, so it is refused before
  // anything is read as one.
  ASSERT_FALSE(package.ok());
  EXPECT_EQ(package.error().message(), "invalid engine analysis report path or size");
  const auto opened = open(".marlet/artifacts/talk-sound.json");
  ASSERT_TRUE(opened.ok()) << opened.error().message();
  EXPECT_EQ((*opened)["status"], "needs_agent_review");
  EXPECT_EQ((*opened)["review_path"], ".marlet/artifacts/talk-sound-review.json");
  EXPECT_EQ((*opened)["input_path"], "talk.mov");
  EXPECT_EQ((*opened)["analysis_report_path"], ".marlet/artifacts/talk-sound.json");
  EXPECT_EQ((*opened)["events"].size(), review_count);
  EXPECT_FALSE(std::filesystem::exists(artifact("open.json")));
  // The open call's name must still be free.
  EXPECT_EQ(message_of(open(".marlet/artifacts/talk-sound.json", "talk-sound.json")),
            "artifact already exists; choose a new output_name: talk-sound.json");

  // A report whose digest is not the review's.
  Json forged = report;
  // Only the digest changes, and it keeps the 64 characters of a SHA-256 in hex. The copy still
  // names the real review, so the refusal has to come from comparing the two digests.
  forged["source_sha256"] = std::string(64, '0');
  testing::write_file(artifact("forged.json"), forged.dump());
  EXPECT_EQ(message_of(open(".marlet/artifacts/forged.json")), "analysis/review source mismatch");

  // A second analysis under the same name is refused before any work.
  EXPECT_EQ(message_of(analyze(context(), "talk.mov", {SoundClass::filler}, "talk-sound.json")),
            "artifact already exists; choose a new output_name: talk-sound.json");
}

TEST_F(SoundAnalysisTest, NothingToReviewLeavesOnlyTheReport) {
  testing::copy_fixture_file(wordless_clip(), workspace_.root(), "quiet.mov");
  // Filler is the only class asked for, and the clip holds no words, so the analysis succeeds with
  // nothing to show.
  const auto result = analyze(context(), "quiet.mov", {SoundClass::filler}, "quiet-sound.json");
  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_EQ((*result)["status"], "no_review_candidates");
  EXPECT_EQ((*result)["review_count"], 0);
  // The keys are absent, not empty. No class is unavailable here, because filler does not depend
  // on tagging.
  EXPECT_FALSE(result->contains("open_arguments"));
  EXPECT_FALSE(result->contains("unavailable_sound_classes"));
  EXPECT_FALSE(std::filesystem::exists(artifact("quiet-sound-review.json")));
  EXPECT_FALSE(std::filesystem::exists(artifact("quiet-sound-presentation.json")));

  // open_analysis hands the result back unchanged, without any review; the size cap
  // holds for the read itself.
  const auto opened = open(".marlet/artifacts/quiet-sound.json");
  ASSERT_TRUE(opened.ok()) << opened.error().message();
  EXPECT_EQ(*opened, *result);
  const std::string compact = testing::read_file(artifact("quiet-sound.json"));
  // Leading spaces are legal JSON whitespace, so the file grows to exactly the cap while its
  // content stays the same. The subtraction is unsigned, so the report itself must be no larger
  // than the cap.
  testing::write_file(artifact("padded.json"), std::string(kMaxAnalysisReportBytes - compact.size(), ' ') + compact);
  EXPECT_EQ(message_of(open(".marlet/artifacts/padded.json")), "<ok>");
  // One byte more must be refused. Together with the accepted file this pins the cap as inclusive.
  testing::write_file(artifact("over.json"),
                      std::string(kMaxAnalysisReportBytes + 1 - compact.size(), ' ') + compact);
  EXPECT_EQ(message_of(open(".marlet/artifacts/over.json")), "invalid engine analysis report path or size");
  Json later = Json::parse(compact);
  // The report is otherwise intact and small enough, so only the algorithm name can cause this
  // refusal.
  later["algorithm"] = "local-audio-review-v4";
  testing::write_file(artifact("later.json"), later.dump());
  EXPECT_EQ(message_of(open(".marlet/artifacts/later.json")), "not a local audio analysis report");
}

TEST_F(SoundAnalysisTest, DurationLimitAndUnavailableClasses) {
  testing::copy_fixture_file(long_clip("analysis-300s.mov", "300"), workspace_.root(), "full.mov");
  testing::copy_fixture_file(long_clip("analysis-300.01s.mov", "300.01"), workspace_.root(), "over.mov");
  // One context serves the whole test, so the check for recorded runs covers both the 300 s and
  // the 300.01 s call.
  const EngineContext plain = context();
  // 300.0 s passes the limit and stops at the missing tagging folder, before any transcription.
  EXPECT_EQ(message_of(analyze(plain, "full.mov", {SoundClass::breath}, "full.json")),
            "configure MARLET_AUDIO_TAGGING_DIR with the pinned local audio model bundle; no requested sound class "
            "can be analysed without it");
  // This clip lacks the tagging folder too, yet the duration message comes back, so the length is
  // checked first.
  EXPECT_EQ(message_of(analyze(plain, "over.mov", {SoundClass::breath}, "over.json")),
            "experimental local sound review supports audio-bearing clips up to 300 seconds; no truncation "
            "performed");
  EXPECT_TRUE(testing::whisper_standin_runs(scratch_.path("standin")).empty());
  EXPECT_FALSE(std::filesystem::exists(artifact("full.json")));
  EXPECT_EQ(message_of(analyze(plain, "talk.mov", {SoundClass::filler, SoundClass::filler}, "twice.json")),
            "duplicate sound class");
}

TEST_F(SoundAnalysisTest, ASourceChangedDuringTheAnalysisWritesNoReview) {
  testing::WhisperStandin behaviour;
  behaviour.append_to = workspace_.path("talk.mov");
  const auto result = analyze(context(behaviour), "talk.mov", {SoundClass::filler}, "moved.json");
  EXPECT_EQ(message_of(result), "source changed during analysis");
  // None of the three outputs may remain, the report included. A leftover would describe sound
  // that is no longer in the file and would also block the output name for a retry.
  EXPECT_FALSE(std::filesystem::exists(artifact("moved-review.json")));
  EXPECT_FALSE(std::filesystem::exists(artifact("moved-presentation.json")));
  EXPECT_FALSE(std::filesystem::exists(artifact("moved.json")));
}

TEST_F(SoundAnalysisTest, TaggedBreathsThroughTheStandinBundle) {
  testing::copy_fixture_file(tagged_breath_clip(), workspace_.root(), "breaths.mov");
  testing::install_tagging_standin(scratch_.path("tagging"));
  EngineContext tagged = context();
  tagged.audio_tagging_dir = scratch_.path("tagging");
  const auto result = analyze(tagged, "breaths.mov", {SoundClass::breath}, "breaths-sound.json",
                              TaggingChecks{testing::tagging_standin_digests()});
  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_FALSE(result->contains("unavailable_sound_classes"));
  const Json report = Json::parse(testing::read_file(artifact("breaths-sound.json")));
  EXPECT_FALSE(report["model"].is_null());
  // Each model is recorded only for the classes that need it: with breath alone the tagging model
  // is named and the filler model stays null.
  EXPECT_TRUE(report["filler_model"].is_null());
  ASSERT_FALSE(report["windows"].empty());
  EXPECT_EQ(report["windows"][0]["targets"][0][0], "breath");
  EXPECT_EQ((*result)["status"], "review_ready") << result->dump();
  // The clip has a single stretch of noise, so exactly one event is expected. More would mean that
  // overlapping windows or the tone had been counted as breaths.
  EXPECT_EQ((*result)["review_count"], 1);
  EXPECT_TRUE(testing::whisper_standin_runs(scratch_.path("standin")).empty());
}

}  // namespace
}  // namespace zuvo
