// Primed fillers into events, suggestions and automatic candidates; rescan additions admitted
// or covered; the model record's fixed texts.
#include "video/filler_routing/filler_passes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "video/audio_review/synthetic_speech_samples.h"

namespace zuvo {
namespace {

// Confidence is optional because a transcript word may lack it; the routing treats a missing score
// like a weak one.
TranscriptWord findings_word(std::string id, std::string text, double start, double end,
                          std::optional<double> confidence) {
  auto word = testing::spoken_word(std::move(id), std::move(text), start, end);
  word.confidence = confidence;
  return word;
}

// Two seconds: a loud island over [1.0, 1.2), silence elsewhere.
std::vector<std::int16_t> island_samples() {
  // At 16 kHz, 32000 samples are 2 s and indexes 16000 to 19199 cover 1.0 to 1.2 s. The sign flips
  // on each sample, so the island is loud yet averages to zero.
  std::vector<std::int16_t> samples(32000, 0);
  for (std::size_t i = 16000; i < 19200; ++i) samples[i] = static_cast<std::int16_t>(i % 2 ? -16384 : 16384);
  return samples;
}

TEST(FillerFindingsTest, PrimedFillersRoutedIntoEventsAndSuggestions) {
  const auto samples = island_samples();
  // The ordinary pass heard the same "um" over the island. The primed "uh" at 1.7 s has neither
  // that agreement nor any sound under it, which is why their routes differ.
  const std::vector<TranscriptWord> ordinary{findings_word("w000001", "um", 1.0, 1.2, 0.9)};
  const std::vector<TranscriptWord> primed{findings_word("w000001", "So", 0.2, 0.5, 0.9),
                                           findings_word("w000002", "Um,", 1.0, 1.2, 0.8123),
                                           findings_word("w000003", "uh", 1.5, 1.6, 0.1999),
                                           findings_word("w000004", "uh", 1.7, 1.8, 0.5)};
  for (const bool automatic : {false, true}) {
    const auto found = route_primed_fillers(primed, ordinary, samples, 2.0, automatic);
    // Four primed words give three events, because "So" is no filler and leaves no trace.
    ASSERT_EQ(found.events.size(), 3u);
    EXPECT_EQ(found.events[0]["disposition"], "needs_human_review");
    EXPECT_EQ(found.events[0]["reason"], "plausible Whisper filler; requires human identity/boundary review");
    EXPECT_EQ(found.events[0]["routing"]["route"], "shadow_auto");
    EXPECT_EQ(found.events[0]["word"]["id"], "w000002");
    // Stays false even when `automatic` is true; that flag shows up in `automatic_ranges` alone.
    EXPECT_EQ(found.events[0]["automatic_removal_eligible"], false);
    EXPECT_EQ(found.events[1]["disposition"], "retain");
    // A score of 0.1999 is just under the floor of 0.2. The word still gets an event, but no
    // suggestion and no place among the candidate words.
    EXPECT_EQ(found.events[1]["reason"], "weak/missing/invalid confidence or invalid source interval; retained");
    EXPECT_EQ(found.events[2]["routing"]["route"], "review");
    ASSERT_EQ(found.suggestions.size(), 2u);
    // The separated island for the first, the word itself for the one without a range.
    EXPECT_NEAR(found.suggestions[0].start_seconds, 0.99, 1e-9);
    EXPECT_NEAR(found.suggestions[0].end_seconds, 1.21, 1e-9);
    EXPECT_EQ(found.suggestions[0].evidence,
              "Whisper token score 81.2% for Um,; uncalibrated, not removal certainty. Identity and acoustic "
              "boundaries require review.");
    // The evidence is compared with itself, so this checks the times alone. They are exact because
    // they come straight from the word.
    EXPECT_EQ(found.suggestions[1], (SoundSuggestion{found.suggestions[1].evidence, 1.7, 1.8}));
    ASSERT_EQ(found.candidate_words.size(), 2u);
    EXPECT_EQ(found.candidate_words[1].id, "w000004");
    EXPECT_EQ(found.automatic_ranges.size(), automatic ? 1u : 0u);
  }
  // Past the analysis duration: retained, yet still routed against the samples.
  const auto late = route_primed_fillers(primed, ordinary, samples, 1.1, false);
  EXPECT_EQ(late.events[0]["disposition"], "retain");
  EXPECT_EQ(late.events[0]["routing"]["route"], "shadow_auto");
  EXPECT_TRUE(late.suggestions.empty());
}

TEST(FillerFindingsTest, RescanAdditionsAdmittedUnlessCovered) {
  const auto samples = island_samples();
  const std::vector<TranscriptWord> added{findings_word("rescan-1-w000003", "uh", 1.0, 1.2, 0.9),
                                          findings_word("rescan-1-w000004", "um", 1.5, 1.6, 0.9),
                                          findings_word("rescan-1-w000005", "um", 1.62, 1.7, 0.9)};
  // The first island ends at 1.21, exactly where a tagged suggestion starts: covered.
  const std::vector<SoundSuggestion> existing{{"tagged", 1.21, 1.3}};
  const auto found = admit_rescan_fillers(added, {}, samples, existing);
  ASSERT_EQ(found.events.size(), 3u);
  // Touching counts as covered: the word ends at 1.2, but its widened range ends at 1.21, where
  // the tagged suggestion begins. The filler keeps its event and adds no suggestion.
  EXPECT_EQ(found.events[0]["disposition"], "covered_by_existing_region");
  EXPECT_EQ(found.events[0]["admitted"], false);
  EXPECT_EQ(found.events[0]["origin"], "rescan_review_only");
  EXPECT_EQ(found.events[1]["disposition"], "needs_human_review");
  EXPECT_EQ(found.events[1]["admitted"], true);
  // The third touches nothing but lies 0.02 s after the admitted second: not covered either.
  EXPECT_EQ(found.events[2]["admitted"], true);
  ASSERT_EQ(found.suggestions.size(), 2u);
  EXPECT_EQ(found.suggestions[0],
            (SoundSuggestion{"Additional local Whisper filler um; corroborated context nomination, not removal "
                             "authority. Investigate identity and boundaries.",
                             1.5, 1.6}));
  EXPECT_EQ(found.candidate_words.size(), 2u);
  // Rescan additions are for review, so they never yield an automatic range, whatever their
  // confidence.
  EXPECT_TRUE(found.automatic_ranges.empty());
  // An earlier admission covers a later one that touches it.
  const std::vector<TranscriptWord> touching{findings_word("a", "um", 1.5, 1.6, 0.9), findings_word("b", "um", 1.6, 1.7, 0.9)};
  const auto second = admit_rescan_fillers(touching, {}, samples, {});
  EXPECT_EQ(second.events[1]["disposition"], "covered_by_existing_region");
  EXPECT_EQ(second.suggestions.size(), 1u);
}

TEST(FillerFindingsTest, ModelRecordTexts) {
  // Both results have the same type, so swapped arguments would still compile. The distinct paths
  // make a swap show in the record.
  TranscriptResult primed;
  primed.output_path = ".marlet/artifacts/a-fillers.json";
  TranscriptResult ordinary;
  ordinary.output_path = ".marlet/artifacts/a-ordinary.json";
  const Json record = filler_model_record("abc", primed, ordinary);
  // The whole text is compared, with its keys in alphabetical order, so a renamed, added or
  // reworded field fails here. Both the null threshold and `calibrated` being false are part of
  // the record.
  EXPECT_EQ(to_compact_json(record),
            R"({"acceleration":null,"automatic_removal_threshold":null,"calibrated":false,"model_sha256":"abc",)"
            R"("ordinary":".marlet/artifacts/a-ordinary.json","primed":".marlet/artifacts/a-fillers.json",)"
            R"("review_floor":0.2,"routing_mode":"shadow","routing_version":1,)"
            R"("score_meaning":"raw Whisper token confidence, not removal correctness",)"
            R"("timing":"coarse_nomination_only; acoustic boundaries required for cuts"})");
}

}  // namespace
}  // namespace zuvo
