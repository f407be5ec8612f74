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
#include "video/inhale_detection/pcm_wav.h"

namespace zuvo {
namespace {

// Copies the script's PCM bytes into 16-bit samples, two bytes each in the host's byte order. The
// copy length comes from the sample count, so a stray odd byte at the end would be left out
// instead of overrunning the vector.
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
  // The sum leaves open which route each event takes but proves that each has one of the three:
  // count_route matches exactly, so a misspelt route would make it 1.
  EXPECT_EQ(count_route(events, "review") + count_route(events, "shadow_auto") + count_route(events, "retain"), 2u);
  EXPECT_FALSE(passes->ordinary_words.empty());
  // One ordinary and one primed run. With no rescan windows there is no third.
  EXPECT_EQ(testing::whisper_standin_runs(scratch.path("standin")).size(), 2u);
  for (const auto& event : events) {
    if (event["routing"]["route"] == "shadow_auto") {
      EXPECT_FALSE(passes->findings.automatic_ranges.empty());
    }
  }
}

// A filler only the two rescan contexts hear: the whole-source primed pass loses every "erm"
// (the second stand-in run), the ordinary pass keeps no fillers. The "erm" both contexts hear
// is added once; the one only the first context hears, and the "ah" the second context's
// leading edge drops, are not; the "uh" both contexts and the primed pass hear is no addition.
TEST(FillerPassesTest, AgreeingRescanContextsAddWhatThePrimedPassMissed) {
  testing::TempWorkspace workspace;
  testing::TempWorkspace scratch;
  testing::TestEngine engine{workspace.root()};
  testing::WhisperStandin behaviour;
  // The leading 2 picks the run by its place in the launch order, so this setup works only while
  // the primed pass is launched right after the ordinary one.
  behaviour.respell = "2:erm:";
  const auto program = testing::write_whisper_standin(scratch.path("standin"), behaviour);
  const auto model = testing::write_whisper_model(scratch.path("models"), "ggml-base.en.bin");
  const EngineContext context = testing::with_whisper(engine.context(), program, model);
  testing::copy_fixture_file(testing::rescan_speech_fixture(), workspace.root(), "talk.wav");
  const auto samples = tone_samples(testing::rescan_speech_script());
  ASSERT_EQ(samples->size(), 304000u);
  double late_erm = 0;
  for (const auto& word : testing::scripted_words(testing::rescan_speech_script())) {
    // Each match overwrites the last, leaving the final "erm" of the script. The earlier one, at
    // 3.00 s, lies before the second context begins at 8 s, so it cannot win agreement.
    if (word.text == "erm") late_erm = word.start_seconds;
  }

  ::testing::internal::CaptureStderr();
  auto passes = engine.run(run_filler_passes(context, "talk.wav", "talk-sound", samples, 19.0, false, {}));
  // Ends the capture, and so comes before the assertion, whose failure would leave the test with
  // stderr still captured.
  const std::string diagnostics = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(passes) << passes.error().message();
  const auto first_line = diagnostics.find("Zuvo filler rescan: 1/2 contexts\n");
  const auto second_line = diagnostics.find("Zuvo filler rescan: 2/2 contexts\n");
  // npos is the largest position, so the order test alone would pass with the second line absent.
  EXPECT_TRUE(first_line != std::string::npos && second_line != std::string::npos && first_line < second_line)
      << diagnostics;

  // The ordinary pass, then the primed pass and one primed run per context.
  const auto runs = testing::whisper_standin_runs(scratch.path("standin"));
  ASSERT_EQ(runs.size(), 4u);
  for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].front() == "--prompt", i > 0) << "run " << i + 1;

  const Json& rescan = passes->model["rescan"];
  EXPECT_EQ(rescan["version"], 1);
  EXPECT_EQ(rescan["policy"],
            "ordinary-only fillers or agreement across two overlapping primed contexts; review-only; baseline "
            "bounds unchanged");
  // The contexts here start 8 s apart: 0 to 16 s, then 8 to 19 s, the second cut to 11 s by the
  // end of the source. Speech between 8 and 16 s is heard by both.
  EXPECT_EQ(rescan["windows"],
            (Json{{{"duration_seconds", 16.0}, {"offset_seconds", 0.0},
                   {"transcript_path", ".marlet/artifacts/talk-sound-rescan-0.json"}},
                  {{"duration_seconds", 11.0}, {"offset_seconds", 8.0},
                   {"transcript_path", ".marlet/artifacts/talk-sound-rescan-1.json"}}}));
  // Each context's WAV holds exactly its samples.
  const auto artifacts = workspace.root() / ".marlet/artifacts";
  // The windows in samples, end exclusive: 16 s × 16000 = 256000, 8 s × 16000 = 128000, 19 s ×
  // 16000 = 304000.
  const std::pair<std::size_t, std::size_t> spans[] = {{0, 256000}, {128000, 304000}};
  for (std::size_t k = 0; k < 2; ++k) {
    const auto written = read_pcm_wav(artifacts / ("talk-sound-rescan-" + std::to_string(k) + ".wav"));
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_TRUE(std::equal(written->begin(), written->end(), samples->begin() + spans[k].first,
                           samples->begin() + spans[k].second) &&
                written->size() == spans[k].second - spans[k].first)
        << "context " << k;
  }

  // Every context filler after the edge rule, on the source clock.
  std::vector<std::string> candidates;
  // Each candidate is a pair of context index and word. The text built from it has the start to
  // two decimals and nine characters of the id, enough to show rescan-0- or rescan-1- and leave
  // the rest of the id open.
  for (const auto& candidate : rescan["local_candidates"]) {
    char start[32];
    std::snprintf(start, sizeof start, "%.2f", candidate[1]["start_seconds"].get<double>());
    candidates.push_back(candidate[0].dump() + " " + candidate[1]["normalized"].get<std::string>() + " " + start +
                         " " + candidate[1]["id"].get<std::string>().substr(0, 9));
  }
  // The second context hears "erm" 3.65 s into its own audio; adding its 8.0 s offset gives 11.65,
  // which matches the first context. The "ah" at 8.20 is 0.2 s into the second context and is
  // dropped there, but stays in the first, where it is 8.2 s from the start.
  EXPECT_EQ(candidates, (std::vector<std::string>{"0 um 0.70 rescan-0-", "0 erm 3.00 rescan-0-", "0 ah 8.20 rescan-0-",
                                                  "0 erm 11.65 rescan-0-", "0 uh 12.95 rescan-0-",
                                                  "1 erm 11.65 rescan-1-", "1 uh 12.95 rescan-1-"}));

  // The first context's "erm" is taken, once.
  ASSERT_EQ(rescan["added"].size(), 1u);
  const Json& added = rescan["added"][0];
  // Index 3 is the first context's "erm" at 11.65. The whole word is compared, id included, so the
  // second context's copy in its place would fail.
  EXPECT_EQ(added, rescan["local_candidates"][3][1]);
  EXPECT_NEAR(added["start_seconds"].get<double>(), late_erm, 1e-9);

  const auto& findings = passes->findings;
  std::vector<std::string> heard;
  for (const auto& event : findings.events) heard.push_back(event["word"]["normalized"].get<std::string>());
  // The added event follows the primed ones and is not sorted in by time: "erm" starts at 11.65
  // yet comes after the "uh" at 12.95. The back() calls below rely on that.
  EXPECT_EQ(heard, (std::vector<std::string>{"um", "ah", "uh", "erm"}));
  const Json& event = findings.events.back();
  EXPECT_EQ(event["word"], added);
  EXPECT_EQ(event["origin"], "rescan_review_only");
  EXPECT_EQ(event["admitted"], true);
  EXPECT_EQ(event["disposition"], "needs_human_review");
  EXPECT_EQ(event["automatic_removal_eligible"], false);
  // Quiet 0.4 s on each side and no ordinary word over it: its island, to review (no
  // ordinary filler agrees).
  EXPECT_EQ(event["routing"]["route"], "review");
  EXPECT_EQ(event["routing"]["boundary_separated"], true);
  ASSERT_EQ(findings.suggestions.size(), 4u);
  const auto& suggestion = findings.suggestions.back();
  EXPECT_EQ(suggestion.evidence,
            "Additional local Whisper filler erm; corroborated context nomination, not removal authority. "
            "Investigate identity and boundaries.");
  // The suggested range fits a 0.25 s island widened by 0.01 s at each side: start - 0.01 to start
  // + 0.26.
  EXPECT_NEAR(suggestion.start_seconds, late_erm - 0.01, 1e-3);
  EXPECT_NEAR(suggestion.end_seconds, late_erm + 0.26, 1e-3);
  ASSERT_EQ(findings.candidate_words.size(), 4u);
  EXPECT_EQ(findings.candidate_words.back().id, added["id"]);
}

}  // namespace
}  // namespace zuvo
