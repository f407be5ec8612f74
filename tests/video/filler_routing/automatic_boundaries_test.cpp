// The automatic filler-cut proof: its cheap steps, its retained-word match, and the
// candidate render transcribed again by the whisper-cli stand-in.
#include "video/filler_routing/automatic_boundaries.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "support/artifact_listing.h"
#include "support/media_fixtures.h"
#include "support/outcome_text.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "support/tone_speech.h"
#include "support/whisper_standin.h"
#include "video/audio_review/synthetic_speech_samples.h"
#include "video/transcript/transcript_loader.h"

namespace zuvo {
namespace {

using testing::spoken_word;

// The precheck either decides against the cut, with a status and reason, or leaves `decided` empty
// and supplies the ranges to keep for the render.
TEST(AutomaticBoundariesTest, CheapChecksBeforeAnyRender) {
  const std::vector<TranscriptWord> speech{spoken_word("w000001", "Hello", 0.5, 1.0),
                                           spoken_word("w000002", "um", 1.0, 1.4),
                                           spoken_word("w000003", "world", 1.5, 2.0)};
  // Touching a word is allowed and overlapping it is not: a removal from 1.0 to 1.5 fits between
  // "Hello" and "world", while an end of 1.5001 is refused. The "um" inside the removal does not
  // count as meaningful speech. An empty word list is refused too, as it gives nothing to check
  // the cut against.
  const struct {
    const char* name;
    std::vector<ClipRange> removals;
    std::vector<TranscriptWord> words;
    const char* status;  // nullptr: the render goes ahead
    const char* reason;
  } cases[] = {
      {"no removals", {}, speech, "not_attempted", "no eligible automatic boundaries"},
      {"no ordinary words", {{1.0, 1.4}}, {}, "needs_review", "automatic boundary intersects meaningful speech"},
      {"into a word", {{0.99, 1.4}}, speech, "needs_review", "automatic boundary intersects meaningful speech"},
      {"over a word's start", {{1.0, 1.5001}}, speech, "needs_review",
       "automatic boundary intersects meaningful speech"},
      {"touching both neighbours", {{1.0, 1.5}}, speech, nullptr, nullptr},
      {"ending exactly at a word start", {{1.2, 1.5}}, speech, nullptr, nullptr},
      // The 10 ms kept between them is dropped, and a word lies in it.
      {"removals 10 ms apart", {{1.0, 1.5}, {1.51, 2.5}},
       {spoken_word("w000001", "Hello", 0.5, 1.0), spoken_word("w000002", "a", 1.5, 1.51)}, "needs_review",
       "frame-sized keep intervals would lose meaningful speech"},
      {"removals 10 ms apart around a filler", {{1.0, 1.5}, {1.51, 2.5}},
       {spoken_word("w000001", "Hello", 0.5, 1.0), spoken_word("w000002", "uh", 1.5, 1.51)}, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const auto precheck = precheck_automatic_boundaries(c.removals, c.words, 3.0);
    // An undecided precheck must still carry keep ranges, since the render is built from them.
    if (!c.status) {
      EXPECT_FALSE(precheck.decided) << c.name;
      EXPECT_FALSE(precheck.keep_ranges.empty()) << c.name;
      continue;
    }
    ASSERT_TRUE(precheck.decided) << c.name;
    EXPECT_FALSE(precheck.decided->passed) << c.name;
    // The whole object is compared, so a refusal holds a reason and a status and no field of a
    // render.
    EXPECT_EQ(precheck.decided->outcome, (Json{{"reason", c.reason}, {"status", c.status}})) << c.name;
  }
  // The keep ranges are what the removals leave of the 3 s: cutting 1.0 to 1.5 gives 0 to 1.0 and
  // 1.5 to 3.0.
  const auto split = precheck_automatic_boundaries(std::vector<ClipRange>{{1.0, 1.5}}, speech, 3.0);
  EXPECT_EQ(testing::ranges_text(split.keep_ranges), testing::ranges_text({{0, 1.0}, {1.5, 3.0}}));
}

TEST(AutomaticBoundariesTest, RetainedMeaningfulWordsHeardInOrder) {
  const std::vector<TranscriptWord> source{
      spoken_word("w000001", "Hello", 0.5, 1.0), spoken_word("w000002", "um", 1.0, 1.4),
      spoken_word("w000003", "big", 1.5, 1.8), spoken_word("w000004", "world", 1.9, 2.4),
      spoken_word("w000005", "outside", 2.5, 2.9)};
  // These ranges retain "Hello", "big" and "world". The "um" falls in the gap from 1.0 to 1.4, and
  // "outside" starts at 2.5, after the last range ends, so neither has to be heard.
  const std::vector<ClipRange> keep{{0, 1.0}, {1.4, 2.45}};
  // Heard words get zero times because the match goes by text and list order; times in the
  // candidate differ from the source's anyway once something is cut.
  const auto heard = [](std::vector<std::string> texts) {
    std::vector<TranscriptWord> words;
    for (const auto& text : texts) words.push_back(spoken_word("w", text, 0, 0));
    return words;
  };
  // Case and punctuation around a word do not matter, and extra fillers are skipped. The last two
  // cases retain no meaningful word, and they fail instead of passing for want of anything to
  // miss.
  const struct {
    const char* name;
    std::vector<TranscriptWord> source;
    std::vector<TranscriptWord> verification;
    bool passes;
  } cases[] = {
      {"every word", source, heard({"Hello,", "big", "world."}), true},
      {"fillers between them", source, heard({"uh", "Hello", "um", "big", "erm", "world"}), true},
      {"a retained word missing", source, heard({"Hello", "world"}), false},
      {"out of order", source, heard({"big", "Hello", "world"}), false},
      {"only fillers retained", {spoken_word("w000001", "um", 0.2, 0.5)}, heard({"um"}), false},
      {"nothing inside the keep ranges", {spoken_word("w000001", "outside", 2.5, 2.9)}, heard({"outside"}), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(retained_meaningful_words_heard(c.source, keep, c.verification), c.passes) << c.name;
  }
}

// The tone clip's words as the ordinary pass would give them, and its length.
std::vector<TranscriptWord> tone_clip_words() {
  std::vector<TranscriptWord> words;
  for (const auto& word : testing::scripted_words(testing::tone_script())) {
    // The id is built before the word is pushed, so numbering starts at w1.
    words.push_back(spoken_word("w" + std::to_string(words.size() + 1), word.text, word.start_seconds,
                                word.end_seconds));
  }
  return words;
}

// Two bytes a sample and 16000 samples a second, so 32000 bytes make one second. The cast comes
// before the divisions to keep the fraction.
double tone_clip_seconds() { return static_cast<double>(testing::tone_speech_pcm(testing::tone_script()).size()) / 2 / 16000; }

// The "um" of the tone clip (0.70-0.95 s) cut with one frame of margin, rendered and heard again.
TEST(AutomaticBoundariesTest, CandidateRenderHeardAgain) {
  testing::TempWorkspace workspace;
  testing::TempWorkspace scratch;
  testing::TestEngine engine{workspace.root()};
  testing::copy_fixture_file(testing::tone_speech_fixture(testing::ToneSpeech::mov_pcm), workspace.root(), "talk.mov");
  const auto model = testing::write_whisper_model(scratch.path("models"), "ggml-base.en.bin");
  const auto words = tone_clip_words();
  const double duration = tone_clip_seconds();
  // The removal starts inside the 40 ms frame from 0.68 to 0.72 s, which is kept whole, so 0.70 to
  // 0.72 s of the "um" survives. Its end, 0.96 s, is frame 24 exactly and needs no shift.
  const std::vector<ClipRange> removals{{0.69, 0.96}};
  // As cut on the clip's 25 fps frames: the frame from 0.68 s is kept to its end, and the
  // last frame ends at 6.68 s.
  const Json kept_pairs = Json::array({Json::array({0.0, 0.72}), Json::array({0.96, 6.68})});
  // The exact set of fields for a proof that reached the render, whether it passed or not; a
  // refusal before the render has `reason` instead.
  const std::set<std::string> render_keys{"audio_treatment", "encoder", "kept_ranges", "output_path",
                                          "status", "validation", "verification_path"};

  // The three outcomes differ in kind. "kept" hears the retained words in order and passes, "lost"
  // misses "today" and needs review, and "deaf" makes the transcription fail, which is an error
  // and not a verdict on the cut.
  const struct {
    const char* prefix;
    testing::WhisperStandin verification;
    const char* status;  // nullptr: the transcription fails, an error
    std::vector<std::string> heard;
  } cases[] = {
      // Fillers are heard too, even the onset of "um" that the frame kept before the cut
      // holds: neither it nor the "uh" between "thanks" and "for" breaks the match.
      {"kept", {.keep_fillers = true}, "passed",
       {"hello", "um", "today", "we", "cut", "the", "video", "thanks", "uh", "for", "watching", "everyone"}},
      {"lost", {.respell = "1:today.:"}, "needs_review",
       {"hello", "we", "cut", "the", "video", "thanks", "for", "watching", "everyone"}},
      {"deaf", {.exit_status = 1}, nullptr, {}},
  };
  // Filled across the cases, since they share one workspace; the prefix keeps their file names
  // apart.
  std::set<std::string> expected_artifacts;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    const auto program = testing::write_whisper_standin(scratch.path(c.prefix), c.verification);
    const EngineContext context = testing::with_whisper(engine.context(), program, model);
    auto proof = engine.run(validate_automatic_boundaries(context, c.prefix, removals, "talk.mov", words, duration));
    const std::string candidate = std::string(c.prefix) + "-automatic-candidate.mov";
    const std::string verification = std::string(c.prefix) + "-automatic-verification.json";
    // Added before the failure branch, because a failed transcription still leaves the rendered
    // candidate behind. The verification is expected only after that branch.
    expected_artifacts.insert(candidate);
    if (!c.status) {
      ASSERT_FALSE(proof);
      // The transcription's own message; the candidate stays.
      EXPECT_TRUE(proof.error().message().starts_with("local Whisper transcription failed")) << proof.error().message();
      continue;
    }
    expected_artifacts.insert(verification);
    ASSERT_TRUE(proof) << proof.error().message();
    const Json& outcome = proof->outcome;
    // The std::string makes this compare characters; two `const char*` values would compare as
    // pointers.
    EXPECT_EQ(proof->passed, std::string(c.status) == "passed");
    std::set<std::string> keys;
    for (const auto& [key, value] : outcome.items()) keys.insert(key);
    EXPECT_EQ(keys, render_keys);
    EXPECT_EQ(outcome["status"], c.status);
    EXPECT_EQ(outcome["output_path"], ".marlet/artifacts/" + candidate);
    EXPECT_EQ(outcome["verification_path"], ".marlet/artifacts/" + verification);
    EXPECT_EQ(outcome["kept_ranges"], kept_pairs);
    EXPECT_EQ(outcome["audio_treatment"], "5ms edge fades; not overlapping crossfades");
    EXPECT_EQ(outcome["validation"],
              "all retained meaningful source tokens in order; human listening acceptance separate");
    ASSERT_TRUE(outcome["encoder"].is_object());
    EXPECT_TRUE(outcome["encoder"]["codec"].is_string());
    EXPECT_TRUE(outcome["encoder"]["hardware_accelerated"].is_boolean());
    // Only the presence of the field is checked, so a null reason is accepted.
    EXPECT_TRUE(outcome["encoder"].contains("fallback_reason"));
    // What the stand-in heard in the candidate.
    const auto transcript = load_transcript(workspace.root(), outcome["verification_path"].get<std::string>());
    ASSERT_TRUE(transcript) << transcript.error().message();
    std::vector<std::string> heard;
    // The normalized form is compared, so the expected lists carry neither capitals nor
    // punctuation.
    for (const auto& word : transcript->words) heard.push_back(word.normalized);
    EXPECT_EQ(heard, c.heard);
    // Ties the transcript to the rendered candidate; hearing the source talk.mov again would prove
    // nothing about the cut.
    EXPECT_EQ(transcript->input_path, outcome["output_path"]);
  }
  // Each attempt leaves its candidate and, when heard, its verification; nothing else but the
  // renders' audio lineage records.
  auto left = testing::artifact_names(workspace.root() / ".marlet/artifacts");
  // Lineage records are filtered out by prefix, which leaves a set that can be compared exactly
  // with the expected names.
  std::erase_if(left, [](const std::string& name) { return name.starts_with("audio-lineage-"); });
  EXPECT_EQ(left, expected_artifacts);
}

// Removals 10 ms apart around a short word: refused before anything is rendered or heard.
TEST(AutomaticBoundariesTest, FrameSizedRefusalRendersNothing) {
  testing::TempWorkspace workspace;
  testing::TempWorkspace scratch;
  testing::TestEngine engine{workspace.root()};
  testing::copy_fixture_file(testing::tone_speech_fixture(testing::ToneSpeech::mov_pcm), workspace.root(), "talk.mov");
  const auto program = testing::write_whisper_standin(scratch.path("standin"));
  const auto model = testing::write_whisper_model(scratch.path("models"), "ggml-base.en.bin");
  const EngineContext context = testing::with_whisper(engine.context(), program, model);
  // The word "a" fills the 10 ms between the removals, shorter than a 40 ms frame. It touches both
  // without overlapping either, so it is the dropped keep range that causes the refusal.
  const std::vector<TranscriptWord> words{spoken_word("w1", "Hello,", 0.3, 0.55), spoken_word("w2", "a", 0.70, 0.71)};
  auto proof = engine.run(validate_automatic_boundaries(context, "take", {{0.6, 0.70}, {0.71, 0.9}}, "talk.mov", words,
                                                        tone_clip_seconds()));
  // A refusal is a successful result with `passed` false; errors are kept for steps that could not
  // be carried out.
  ASSERT_TRUE(proof) << proof.error().message();
  EXPECT_FALSE(proof->passed);
  EXPECT_EQ(proof->outcome,
            (Json{{"reason", "frame-sized keep intervals would lose meaningful speech"}, {"status", "needs_review"}}));
  EXPECT_EQ(testing::artifact_names(workspace.root() / ".marlet/artifacts"), std::set<std::string>{});
  EXPECT_TRUE(testing::whisper_standin_runs(scratch.path("standin")).empty());
}

}  // namespace
}  // namespace zuvo
