// The speech cleanup end to end on tone speech: real FFmpeg, the whisper-cli stand-in.
#include "video/cleanup_workflow/cleanup_speech.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/artifact_listing.h"
#include "support/ffmpeg_standin.h"
#include "support/lineage_records.h"
#include "support/marker_media.h"
#include "support/media_fixtures.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "support/tone_speech.h"
#include "support/whisper_standin.h"
#include "video/cleanup_workflow/cleanup_report.h"
#include "video/ffmpeg/ffmpeg_numbers.h"
#include "video/media/media_probe.h"

namespace zuvo {
namespace {

using testing::TempWorkspace;
using testing::TestEngine;
using testing::CleanupScenario;
using testing::ToneSpeech;

// The scenario as Whisper would hear it: um and uh kept in the ordinary pass, and the
// false start's "think" (the ninth word) stretched over the cough after it.
testing::WhisperStandin scenario_hearing() {
  testing::WhisperStandin hooks;
  hooks.keep_fillers = true;
  hooks.stretched_word = 9;
  return hooks;
}

class CleanupSpeechTest : public ::testing::Test {
 protected:
  EngineContext standin_context(const testing::WhisperStandin& hooks = {}, const std::string& folder = "standin") {
    const auto program = testing::write_whisper_standin(scratch_.path(folder), hooks);
    return testing::with_whisper(engine_.context(), program,
                                 testing::write_whisper_model(scratch_.path("models"), "ggml-base.en.bin"));
  }

  // `base` with the FFmpeg stand-in of `behaviour` in front of the real FFmpeg.
  EngineContext with_ffmpeg_standin(const EngineContext& base, const testing::FfmpegStandin& behaviour) {
    return testing::with_ffmpeg(base, testing::write_ffmpeg_standin(scratch_.path("ffmpeg"), behaviour),
                                AccelerationMode::software, AccelerationMode::software, testing::kUnwaitedProbeBound);
  }

  // Copies the recording to the workspace root and returns its name, which then serves as the
  // request's workspace-relative input path.
  std::string add_scenario(CleanupScenario kind, const std::string& name) {
    testing::copy_fixture_file(testing::cleanup_scenario_fixture(kind), workspace_.root(), name);
    return name;
  }

  MediaInfo probe(const std::string& relative) {
    auto probed = engine_.run(probe_media(context_, relative));
    // Throws because the ASSERT macros work only in functions that return void. GoogleTest reports
    // the exception as a failure of the running test.
    if (!probed.ok()) throw std::runtime_error(probed.error().single_line());
    return std::move(probed).value();
  }

  std::string add_speech(ToneSpeech kind, const std::string& name) {
    testing::copy_fixture_file(testing::tone_speech_fixture(kind), workspace_.root(), name);
    return name;
  }

  static CleanupSpeechArgs request(std::string input, std::string output, CleanupPolicy policy) {
    CleanupSpeechArgs args;
    args.input_path = std::move(input);
    args.output_name = std::move(output);
    // Padded with blanks on purpose: the scenario test expects the result to carry the prompt
    // without them.
    args.edit_prompt = "  tighten the long pause  ";
    args.policy = policy;
    return args;
  }

  Result<CleanupResult> clean(const CleanupSpeechArgs& args) {
    return engine_.run(cleanup_speech(context_, args, false));
  }

  std::filesystem::path artifact(const std::string& name) const { return context_.artifacts_dir / name; }

  // The order of these four members matters. engine_ needs the root of workspace_, and the
  // initializer of context_ calls standin_context, which uses both scratch_ and engine_, so
  // context_ has to come last.
  TempWorkspace workspace_;
  TempWorkspace scratch_;
  TestEngine engine_{workspace_.root()};
  EngineContext context_ = standin_context();
};

// The last flag is the one for pauses, the first the one for fillers. With only the last set, just
// long silences are shortened.
constexpr CleanupPolicy kShortenPauses{false, false, false, true};

// The filler flag stays off, so "um" and "uh" are still detected and listed but not cut.
constexpr CleanupPolicy kSoundsStartsAndPauses{false, true, true, true};

// Turns each event into one readable line, so a whole plan compares as a list in order. A filler
// with text "um" that is not selected becomes "filler um (kept)"; a selected silence, which has no
// text, becomes "silence (removed)".
std::vector<std::string> event_lines(const std::vector<DetectedEvent>& events) {
  std::vector<std::string> lines;
  for (const auto& detected : events) {
    std::string line(enum_word(detected.event.kind));
    if (detected.event.text) line += " " + *detected.event.text;
    lines.push_back(line + (detected.selected_for_removal ? " (removed)" : " (kept)"));
  }
  return lines;
}

// Follows one cleanup through all its results: the events detected, the ranges planned and cut,
// the rendered length, the verification transcript, the report file and the recorded lineage.
TEST_F(CleanupSpeechTest, ScenarioCleanupKeepsThePlanAndProvesItsBoundaries) {
  context_ = standin_context(scenario_hearing());
  const auto input = add_scenario(CleanupScenario::mov_pcm, "talk.mov");
  const auto cleaned = clean(request(input, "talk-clean.MOV", kSoundsStartsAndPauses));
  ASSERT_TRUE(cleaned.ok()) << cleaned.error().single_line();

  // Both coughs, the false start and the three long pauses go; the fillers are found
  // but stay, as the policy leaves them.
  EXPECT_EQ(event_lines(cleaned->detected_events),
            (std::vector<std::string>{"filler um (kept)", "silence (removed)", "non_speech_event (removed)",
                                      "silence (removed)", "silence (removed)", "false_start I think (removed)",
                                      "non_speech_event (removed)", "filler uh (kept)"}));
  // The counts cover removals only. Of the eight events above, the two fillers stay, which leaves
  // two sounds, one false start and three silences.
  EXPECT_EQ(cleaned->filler_removal_count, 0u);
  EXPECT_EQ(cleaned->non_speech_removal_count, 2u);
  EXPECT_EQ(cleaned->false_start_removal_count, 1u);
  EXPECT_EQ(cleaned->shortened_silence_count, 3u);

  // Kept: up to half the breathing room after "today.", "we cut the video." with half on
  // each side, and from Rt before the retake "I think we should ...".
  const auto said = testing::scripted_words(testing::cleanup_scenario_script());
  // The plan below indexes this list up to said[9], so a script of another length must stop the
  // test here.
  ASSERT_EQ(said.size(), 16u);
  ASSERT_EQ(cleaned->kept_ranges.size(), 3u);
  // The default retained silence is 0.3 s, so a shortened pause keeps 0.15 s on each side. said[2]
  // is "today.", said[3] "we", said[6] "video." and said[9] the "I" of the retake, which keeps the
  // full 0.3 s before it.
  const std::vector<std::pair<double, double>> planned = {{0, said[2].end_seconds + 0.15},
                                                          {said[3].start_seconds - 0.15, said[6].end_seconds + 0.15},
                                                          {said[9].start_seconds - 0.3, cleaned->input_duration_seconds}};
  // As cut: each edge at the start of the first 25 fps frame at or after the planned one.
  double kept_total = 0;
  for (std::size_t i = 0; i < planned.size(); ++i) {
    const ClipRange& cut = cleaned->kept_ranges[i];
    // A frame at 25 fps lasts 0.04 s, so moving up to the next frame adds between 0 and 0.04 s:
    // the middle, 0.02, give or take 0.02, plus 0.001 for rounding. A planned 1.01 s becomes frame
    // 26, at 1.04 s.
    EXPECT_NEAR(cut.start_seconds, planned[i].first + 0.02, 0.02 + 0.001) << i;
    EXPECT_NEAR(cut.end_seconds, planned[i].second + 0.02, 0.02 + 0.001) << i;
    // Start times 25 must be a whole number, which means the cut begins exactly on a frame. Ends
    // are not held to this; the last one is planned at the input's own duration.
    EXPECT_NEAR(cut.start_seconds * 25, std::round(cut.start_seconds * 25), 1e-6) << i;
    kept_total += cut.end_seconds - cut.start_seconds;
  }
  // The crossfades must not shorten the output. If the two joins of 0.12 s each overlapped the
  // kept material, 0.24 s would be missing and this tolerance exceeded.
  EXPECT_NEAR(cleaned->output_duration_seconds, kept_total, 0.1);
  EXPECT_EQ(cleaned->crossfade_count, 2u);
  // Three frames, the default, at 25 fps: 3 / 25 = 0.12 s.
  EXPECT_DOUBLE_EQ(cleaned->crossfade_seconds, 0.12);
  EXPECT_EQ(cleaned->edit_prompt, "tighten the long pause");

  EXPECT_FALSE(cleaned->needs_review);
  // checks[3] is read below, so the size is settled first. The boundary-word check comes last of
  // the four.
  ASSERT_EQ(cleaned->checks.size(), 4u);
  for (const auto& check : cleaned->checks) EXPECT_TRUE(check.passed) << enum_word(check.kind);
  EXPECT_EQ(cleaned->checks[3].kind, CleanupCheckKind::rendered_boundary_words);
  // The output says what the plan kept, in order.
  const auto heard = OrderedJson::parse(testing::read_file(artifact("talk-clean-verification-transcript.json")));
  EXPECT_EQ(heard["text"], "Hello, um today. we cut the video. I think we should uh keep this");

  // The report file is the result's text, pretty, without a final line break.
  const std::string report = testing::read_file(artifact("talk-clean-report.json"));
  EXPECT_EQ(report, to_pretty_json(write_cleanup_report(*cleaned)));
  const auto parsed = OrderedJson::parse(report);
  // OrderedJson keeps members in file order, so this list pins their order as well as their names.
  // Adding, renaming or moving a report member has to be matched here.
  std::vector<std::string> keys;
  for (const auto& item : parsed.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "filler_analysis", "acceleration", "encoder", "input_path", "output_path", "transcript_path",
                      "report_path", "verification_transcript_path", "edit_prompt", "policy",
                      "input_duration_seconds", "output_duration_seconds", "removed_seconds", "filler_removal_count",
                      "non_speech_removal_count", "false_start_removal_count", "shortened_silence_count",
                      "crossfade_count", "crossfade_frames", "crossfade_seconds", "retained_silence_seconds",
                      "rotation", "detected_events", "removals", "kept_ranges", "validation"}));
  EXPECT_TRUE(std::filesystem::exists(artifact("talk-clean-transcript.json")));
  // The filler policy is off, so there is no separate filler pass to leave this file behind.
  EXPECT_FALSE(std::filesystem::exists(artifact("talk-clean-filler-analysis.json")));

  // A .MOV output gets lossless ALAC sound, which is why the lineage below records no lossy
  // generation.
  EXPECT_EQ(probe(".marlet/artifacts/talk-clean.MOV").audio_codec, "alac");
  const auto lineage = testing::recorded_lineage(context_.artifacts_dir, artifact("talk-clean.MOV"));
  ASSERT_TRUE(lineage.has_value());
  EXPECT_EQ(lineage->lossy_generations.value, 0u);
}

TEST_F(CleanupSpeechTest, RotatedScenarioRendersUpright) {
  context_ = standin_context(scenario_hearing());
  const auto input = add_scenario(CleanupScenario::rotated_mov, "phone.mov");
  // Makes sure the input really carries a rotation. Without it, the 0 degrees expected of the
  // output would prove nothing.
  ASSERT_EQ(probe(input).display_rotation_degrees.value, 90);
  const auto cleaned = clean(request(input, "phone-clean.mov", kSoundsStartsAndPauses));
  ASSERT_TRUE(cleaned.ok()) << cleaned.error().single_line();
  EXPECT_EQ(cleaned->kept_ranges.size(), 3u);
  const MediaInfo output = probe(".marlet/artifacts/phone-clean.mov");
  EXPECT_EQ(output.display_rotation_degrees.value, 0);
  ASSERT_TRUE(output.width && output.height);
  // The output has no rotation left to apply, so it must be taller than wide in its own pixels:
  // the turn was rendered into the picture and not just dropped.
  EXPECT_EQ(output.width->value, 120u);
  EXPECT_EQ(output.height->value, 160u);
}

TEST_F(CleanupSpeechTest, OnlyALostConfidentBoundaryWordNeedsReview) {
  const auto input = add_scenario(CleanupScenario::mov_pcm, "talk.mov");
  const auto said = testing::scripted_words(testing::cleanup_scenario_script());

  // The verification pass (the second run) loses "I": the retake's first word, right
  // after the false-start cut. The report is written and the output stays for review.
  testing::WhisperStandin lost = scenario_hearing();
  // Run number, word, replacement: in run 2, "I" becomes nothing. The cut output has only one "I",
  // because the one in the false start was removed.
  lost.respell = "2:I:";
  // Each half of this test uses its own folder, so the runs of one are recorded apart from those
  // of the other.
  context_ = standin_context(lost, "standin-lost");
  const auto needs_review = clean(request(input, "talk-lost.mov", kSoundsStartsAndPauses));
  ASSERT_FALSE(needs_review.ok());
  // The message gives the word's times in the source recording, not in the output, so a reviewer
  // can find it in the original.
  EXPECT_EQ(needs_review.error().single_line(),
            "rendered cleanup needs review; report=.marlet/artifacts/talk-lost-report.json: rendered transcript did "
            "not preserve boundary word 'I' from " +
                ffmpeg_seconds(said[9].start_seconds) + "-" + ffmpeg_seconds(said[9].end_seconds));
  const auto report = OrderedJson::parse(testing::read_file(artifact("talk-lost-report.json")));
  // The same 26 members as a passed cleanup, because the render was finished before the check
  // failed. Compare the 10 members of a report written before rendering.
  EXPECT_EQ(report.size(), 26u);
  EXPECT_EQ(report["validation"]["status"], "needs_review");
  EXPECT_EQ(report["validation"]["checks"][3]["passed"], false);
  EXPECT_TRUE(std::filesystem::exists(artifact("talk-lost.mov")));
  EXPECT_TRUE(std::filesystem::exists(artifact("talk-lost-transcript.json")));

  // "video." before the second cut is heard at 0.79, below the proof threshold: losing
  // it proves nothing, and the confident "the" before it stands in.
  testing::WhisperStandin unsure = scenario_hearing();
  // Word 7, counted from one, is "video.". A confidence of 0.79 falls just short of 0.8, the
  // lowest value that still counts as proof.
  unsure.confidences = "7=0.79";
  unsure.respell = "2:video.:";
  context_ = standin_context(unsure, "standin-unsure");
  const auto passed = clean(request(input, "talk-unsure.mov", kSoundsStartsAndPauses));
  ASSERT_TRUE(passed.ok()) << passed.error().single_line();
  EXPECT_TRUE(passed->checks[3].passed);
}

TEST_F(CleanupSpeechTest, AFailedSilenceDetectionRemovesTheOrdinaryTranscript) {
  testing::FfmpegStandin behaviour;
  behaviour.run = testing::StandinProbe::fails;
  // The selector picks an FFmpeg run by a piece of its command line. Other runs go through to the
  // real FFmpeg, so the call gets this far before it fails.
  behaviour.run_selector = "d=0.05";  // the short-silence detection, after the long one worked
  context_ = with_ffmpeg_standin(standin_context(), behaviour);
  const auto input = add_speech(ToneSpeech::mov_pcm, "talk.mov");
  // English fillers requested: the primed pass runs first, and its transcript stays.
  const auto failed = clean(request(input, "talk-quiet.mov", {true, false, false, true}));
  ASSERT_FALSE(failed.ok());
  // The primed filler pass and the ordinary pass had both finished, so there were two transcripts
  // to keep or remove when the detection failed.
  EXPECT_EQ(testing::whisper_standin_runs(scratch_.path("standin")).size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(artifact("talk-quiet-transcript.json")));
  EXPECT_TRUE(std::filesystem::exists(artifact("talk-quiet-filler-analysis.json")));
  EXPECT_FALSE(std::filesystem::exists(artifact("talk-quiet-report.json")));
  EXPECT_FALSE(std::filesystem::exists(artifact("talk-quiet.mov")));
  // The failure belongs to the planning, so the render stage must not have started.
  EXPECT_EQ(engine_.stage_runs(PerformanceStage::speech_render), 0u);
}

// The cleanup's render is checked like every cut: an output that lacks what was kept, or a
// failed audio decoder, fails the call by its own name, and nothing of it stays.
TEST_F(CleanupSpeechTest, ARenderThatLosesWhatWasKeptFailsAndLeavesNoOutput) {
  // Each row breaks one FFmpeg run and gives the start of the expected error. Only the start is
  // compared, because measured numbers or FFmpeg's own words follow it.
  const struct {
    const char* name;
    testing::StandinProbe run;
    std::string selector;
    std::string message;
  } cases[] = {
      {"the encode stops after 0.3 s", testing::StandinProbe::truncates, "talk-short.mov",
       "rendered output duration mismatch: expected "},
      // Only the audio decoder places samples by their timestamps.
      {"the audio decoder fails", testing::StandinProbe::fails, "min_hard_comp",
       "ffmpeg could not decode the input's audio: "},
  };
  const auto input = add_speech(ToneSpeech::mov_pcm, "talk.mov");
  for (const auto& c : cases) {
    testing::FfmpegStandin behaviour;
    behaviour.run = c.run;
    behaviour.run_selector = c.selector;
    context_ = with_ffmpeg_standin(standin_context(), behaviour);
    // Both rows use the same output name. That works only because a failed call leaves nothing
    // behind; a leftover file would make the next call refuse the name as taken.
    const auto failed = clean(request(input, "talk-short.mov", kShortenPauses));
    ASSERT_FALSE(failed.ok()) << c.name;
    EXPECT_TRUE(failed.error().single_line().starts_with(c.message)) << c.name << ": " << failed.error().single_line();
    // Compares the whole folder, so leftover transcripts and reports count as well as the output
    // itself.
    EXPECT_EQ(testing::artifact_names(context_.artifacts_dir), std::set<std::string>{}) << c.name;
  }
}

TEST_F(CleanupSpeechTest, AReportThatAppearsMeanwhileIsLeftAloneAndTheCallFails) {
  testing::FfmpegStandin behaviour;
  // Creates the report file in the middle of the call, after the names were found free and before
  // the report is written. A file there from the start would be refused earlier, as
  // TakenNamesAreRefusedBeforeAnyChildRuns shows.
  behaviour.append_byte_to = artifact("talk-late-report.json");
  behaviour.run_selector = "artifacts/talk-late.mov";  // the verification pass's audio extraction
  context_ = with_ffmpeg_standin(standin_context(), behaviour);
  const auto input = add_speech(ToneSpeech::mov_pcm, "talk.mov");
  const auto failed = clean(request(input, "talk-late.mov", kShortenPauses));
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(failed.error().single_line().starts_with("could not write speech-cleanup report: "))
      << failed.error().single_line();
  // A single "x" shows two things: the report did not overwrite the file, and the selector matched
  // just one FFmpeg run, since a second match would have added another byte.
  EXPECT_EQ(testing::read_file(artifact("talk-late-report.json")), "x");
  // This call's output and ordinary transcript go; nothing else is touched.
  EXPECT_FALSE(std::filesystem::exists(artifact("talk-late.mov")));
  EXPECT_FALSE(std::filesystem::exists(artifact("talk-late-transcript.json")));
  EXPECT_TRUE(std::filesystem::exists(artifact("talk-late-verification-transcript.json")));
}

TEST_F(CleanupSpeechTest, AacOutputIsOneLossyGenerationAndIsNotCleanedAgain) {
  const auto input = add_speech(ToneSpeech::mov_pcm, "talk.mov");
  const auto cleaned = clean(request(input, "talk-web.mp4", kShortenPauses));
  ASSERT_TRUE(cleaned.ok()) << cleaned.error().single_line();
  // An .mp4 output gets AAC, which is lossy. The same recording cleaned into a .mov would get ALAC
  // and stay at zero lossy generations.
  EXPECT_EQ(probe(".marlet/artifacts/talk-web.mp4").audio_codec, "aac");
  const auto lineage = testing::recorded_lineage(context_.artifacts_dir, artifact("talk-web.mp4"));
  ASSERT_TRUE(lineage.has_value());
  EXPECT_EQ(lineage->lossy_generations.value, 1u);

  // Feeds the delivery back in as input. The guard looks at the input's history, so asking for a
  // lossless .mov this time does not help.
  const auto again = clean(request(".marlet/artifacts/talk-web.mp4", "talk-web-again.mov", kShortenPauses));
  ASSERT_FALSE(again.ok());
  EXPECT_TRUE(again.error().single_line().starts_with(
      "audio fidelity guard: input .marlet/artifacts/talk-web.mp4 is a known lossy Zuvo delivery"))
      << again.error().single_line();
  EXPECT_FALSE(std::filesystem::exists(artifact("talk-web-again.mov")));
}

TEST_F(CleanupSpeechTest, UnsupportedFillerLanguageStopsWithThePlanReport) {
  const auto input = add_speech(ToneSpeech::mov_pcm, "talk.mov");
  // Fillers must be requested for this stop to happen; the language is what makes their analysis
  // impossible.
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
  // The plan report has 10 members instead of 26, since nothing was rendered that could give an
  // encoder, an output path or a verification transcript.
  EXPECT_EQ(report.size(), 10u);
  EXPECT_FALSE(report.contains("acceleration"));
  EXPECT_FALSE(report.contains("encoder"));
  EXPECT_FALSE(report.contains("output_path"));
  EXPECT_EQ(report["filler_analysis"]["status"], "unsupported_language");
  EXPECT_EQ(report["validation"]["status"], "needs_review");
}

TEST_F(CleanupSpeechTest, TakenNamesAreRefusedBeforeAnyChildRuns) {
  const auto input = add_speech(ToneSpeech::mov_pcm, "talk.mov");
  // Takes the name of the file that is written late, after the render. The call must still refuse
  // at the start, before any transcription is spent.
  testing::write_file(artifact("talk-clean-verification-transcript.json"), "mine");
  const auto refused = clean(request(input, "talk-clean.mov", kShortenPauses));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(testing::whisper_standin_runs(scratch_.path("standin")).size(), 0u);
  EXPECT_EQ(testing::read_file(artifact("talk-clean-verification-transcript.json")), "mine");
  EXPECT_FALSE(std::filesystem::exists(artifact("talk-clean-report.json")));
}

// The cleanup renders through the keep-range render: on recordings whose sound has a gap
// in its timestamps or whose picture has a variable rate, every mark keeps its beep
// through the shortened pauses and crossfaded joins, and the output lasts what was kept.
class CleanupMarkerTest : public CleanupSpeechTest, public ::testing::WithParamInterface<testing::MarkerShape> {};

// Runs once for each recording shape. It cleans the recording, reads the picture marks and beeps
// of source and output, and compares their sync across the kept ranges.
TEST_P(CleanupMarkerTest, ShortenedPausesKeepEveryMarkWithItsSound) {
  const auto fixture = testing::marker_media_fixture(GetParam());
  const std::string input = testing::marker_shape_name(GetParam()) + fixture.extension().string();
  testing::copy_fixture_file(fixture, workspace_.root(), input);
  const std::string name = "clean-" + testing::marker_shape_name(GetParam()) + ".mp4";
  const auto cleaned = clean(request(input, name, kShortenPauses));
  ASSERT_TRUE(cleaned.ok()) << cleaned.error().single_line();
  // The four pauses between beeps and the one after the last.
  EXPECT_EQ(cleaned->shortened_silence_count, 5u);
  // Joins lie between neighbouring ranges, so there is one fewer than there are ranges.
  EXPECT_EQ(cleaned->crossfade_count, cleaned->kept_ranges.size() - 1);
  EXPECT_EQ(engine_.stage_runs(PerformanceStage::speech_render), 1u);

  const auto source = testing::read_mark_times(workspace_.path(input));
  const auto output = testing::read_mark_times(workspace_.path(cleaned->output_path));
  const auto measured = testing::measure_sync(source, output, {{0, cleaned->input_duration_seconds}},
                                              cleaned->kept_ranges, false);
  // Compared with an empty list so that a failure prints the faults themselves.
  EXPECT_EQ(measured.faults, std::vector<std::string>{});
  // Every mark must have been measured. Without this, an output in which no marks were found could
  // pass with an empty fault list.
  EXPECT_EQ(measured.offsets_ms.size(), testing::marker_seconds(GetParam()).size());
}

INSTANTIATE_TEST_SUITE_P(Shapes, CleanupMarkerTest,
                         ::testing::Values(testing::MarkerShape::audio_gap, testing::MarkerShape::variable_rate),
                         [](const auto& info) { return testing::marker_shape_name(info.param); });

}  // namespace
}  // namespace zuvo
