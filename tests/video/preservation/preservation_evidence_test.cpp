// The preservation proof over synthetic samples: lost words, their windows, the cut
// margins, the kept-range fallback per mode, and the evidence-row test.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "video/audio_review/synthetic_speech_samples.h"
#include "video/preservation/audio_preservation.h"

namespace zuvo {
namespace {

using testing::spoken_word;
using Samples = std::vector<std::int16_t>;

// Five seconds of source; [0, 2) and [3, 5) kept.
struct KeptCopy {
  // Initialized before the constructor body runs, which copies from it.
  Samples source = testing::noise_samples(80000, 11);
  Samples output;
  std::vector<ClipRange> ranges{{0, 2.0}, {3.0, 5.0}};
  // The output is 4 s long. Times in the first range are the same in both, while times in the
  // second move 1 s earlier, so 3.15 s in the source is 2.15 s in the output.
  KeptCopy() {
    testing::append_samples(output, source, 0, 32000);
    testing::append_samples(output, source, 48000, 80000);
  }
};

std::vector<TranscriptWord> source_words() {
  // The times are chosen around the half second of padding on both sides of a word and the 0.1 s
  // margin at a cut. "charlie" and "delta" overlap so that two similar words fall on different
  // sides of that margin. The last digit of an id is the word's position counted from 1, which a
  // test below relies on.
  return {spoken_word("w000001", "Alpha", 0.2, 0.5), spoken_word("w000002", "bravo", 1.0, 1.3),
          spoken_word("w000003", "um", 2.2, 2.5),    spoken_word("w000004", "charlie", 3.55, 3.8),
          spoken_word("w000005", "delta", 3.65, 3.9), spoken_word("w000006", "echo", 4.1, 4.45)};
}

// The output transcript: the source's words without the named ones (and without the cut filler).
std::vector<TranscriptWord> heard_without(const std::vector<std::string>& lost) {
  std::vector<TranscriptWord> heard;
  for (const auto& word : source_words()) {
    // The filler is left out whether named or not, because its audio at 2.2 to 2.5 s is in neither
    // kept range. Names in `lost` are matched against normalized keys, hence lower case.
    if (word.normalized == "um" || std::find(lost.begin(), lost.end(), word.normalized) != lost.end()) continue;
    heard.push_back(word);
  }
  return heard;
}

// Paths and stem stay unset, since `preservation_evidence` is handed the samples directly.
PreservationRequest request_for(const KeptCopy& copy, std::vector<std::string> lost, PreservationMode mode) {
  PreservationRequest request;
  request.source_words = source_words();
  request.output_words = heard_without(lost);
  request.kept_ranges = copy.ranges;
  request.mode = mode;
  return request;
}

TEST(PreservationEvidenceTest, EachLostWordIsProvedInItsKeptRange) {
  const KeptCopy copy;
  const struct {
    const char* name;
    std::string lost;
    bool proved;
    // Where the padded window should begin in the output. For "delta" the padding gives 3.65 - 0.5
    // = 3.15 s, which is 0.15 s clear of the cut and lands at 2.15 s once the removed second is
    // taken off. Unproved cases leave the value unread.
    double output_start;
  } cases[] = {
      // Padded to [0, 1.0]: the source's start needs no margin.
      {"at the very start", "alpha", true, 0.0},
      {"inside the first range", "bravo", true, 0.5},
      // Padded to [3.05, 4.3]: within 0.1 s of the cut at 3.0.
      {"next to a cut", "charlie", false, 0},
      {"clear of the cut", "delta", true, 2.15},
      // Padded to [3.6, 4.95]: within 0.1 s of the range's end.
      {"near the end", "echo", false, 0},
  };
  for (const auto& c : cases) {
    const auto evidence = preservation_evidence(copy.source, copy.output,
                                                request_for(copy, {c.lost}, PreservationMode::words_only));
    ASSERT_EQ(evidence.rows.size(), 1u) << c.name;
    const Json& row = evidence.rows[0];
    // The last character of the id gives the index: "w000004" ends in '4', and '4' - '1' = 3 is
    // "charlie". This works only for single-digit positions. The row carries the word as written
    // ("Alpha"), not its key.
    EXPECT_EQ(row["word"], source_words()[row["word_id"].get<std::string>().back() - '1'].text) << c.name;
    // With one lost word and no fallback in this mode, the overall verdict equals that word's
    // proof.
    EXPECT_EQ(evidence.passed, c.proved) << c.name;
    EXPECT_TRUE(evidence.retained_timeline.is_null()) << c.name;
    if (!c.proved) {
      EXPECT_TRUE(row["proof"].is_null()) << c.name;
      continue;
    }
    ASSERT_TRUE(row["proof"].is_object()) << c.name;
    EXPECT_EQ(row["proof"]["passed"], true) << c.name;
    EXPECT_EQ(row["proof"]["relative_error"], 0.0) << c.name;
    EXPECT_EQ(row["proof"]["max_sample_error"], 0) << c.name;
    // A tolerance, since the position comes out of adding and subtracting decimal times that
    // binary doubles do not hold exactly.
    EXPECT_NEAR(row["proof"]["output_start"].get<double>(), c.output_start, 1e-9) << c.name;
  }
}

TEST(PreservationEvidenceTest, NoLostWordsPassesWithoutATimeline) {
  const KeptCopy copy;
  // This mode may use the kept ranges, yet no timeline appears: with no word lost there is nothing
  // to fall back from.
  const auto evidence =
      preservation_evidence(copy.source, copy.output, request_for(copy, {}, PreservationMode::human_selections));
  EXPECT_TRUE(evidence.rows.empty());
  EXPECT_TRUE(evidence.passed);
  EXPECT_TRUE(evidence.retained_timeline.is_null());

  // A source transcript without words proves nothing.
  PreservationRequest empty = request_for(copy, {}, PreservationMode::words_only);
  // Both transcripts are emptied, so there is no lost word either; without a separate rule the
  // empty list of rows would count as a pass.
  empty.source_words.clear();
  empty.output_words.clear();
  EXPECT_FALSE(preservation_evidence(copy.source, copy.output, empty).passed);
}

TEST(PreservationEvidenceTest, UnusableWordTimesGiveNullProofs) {
  const KeptCopy copy;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    double start, end;
    bool drop_ranges;
  } cases[] = {
      {"start not finite", nan, 1.3, false},
      {"end not finite", 1.0, std::numeric_limits<double>::infinity(), false},
      {"start after end", 1.3, 1.0, false},
      {"start before zero", -0.1, 0.3, false},
      {"no kept ranges", 1.0, 1.3, true},
  };
  for (const auto& c : cases) {
    PreservationRequest request = request_for(copy, {"bravo"}, PreservationMode::words_only);
    // Index 1 is "bravo". Its times change only after the output words were chosen, so it still
    // counts as lost.
    request.source_words[1].start_seconds = c.start;
    request.source_words[1].end_seconds = c.end;
    // The times of this case are usable, which leaves the absence of ranges as the one reason for
    // a null proof.
    if (c.drop_ranges) request.kept_ranges.clear();
    const auto evidence = preservation_evidence(copy.source, copy.output, request);
    // The row must still be there: a lost word that cannot be placed is reported without proof
    // rather than dropped, since a dropped row could turn the result into a pass.
    ASSERT_EQ(evidence.rows.size(), 1u) << c.name;
    EXPECT_TRUE(evidence.rows[0]["proof"].is_null()) << c.name;
    EXPECT_FALSE(evidence.passed) << c.name;
  }
}

TEST(PreservationEvidenceTest, TheModeDecidesWhetherKeptRangesMayStandIn) {
  const KeptCopy copy;
  Samples changed = copy.output;
  // Halves one sample in 97, which spreads the damage over both kept ranges while the length stays
  // right. The timeline can therefore be built, but its comparisons fail.
  for (std::size_t i = 0; i < changed.size(); i += 97) changed[i] = static_cast<std::int16_t>(changed[i] / 2);
  const struct {
    const char* name;
    PreservationMode mode;
    const Samples* output;
    bool passed;
    // Whether a timeline is expected at all, apart from its verdict: changed audio still yields
    // the list, with failed checks in it.
    bool timeline;
  } cases[] = {
      {"words only", PreservationMode::words_only, &copy.output, false, false},
      {"automatic cuts, exact copy", PreservationMode::automatic_cuts, &copy.output, true, true},
      {"human selections, exact copy", PreservationMode::human_selections, &copy.output, true, true},
      {"automatic cuts, changed audio", PreservationMode::automatic_cuts, &changed, false, true},
  };
  for (const auto& c : cases) {
    // "charlie" gets a null proof, so the kept ranges decide.
    const auto evidence = preservation_evidence(copy.source, *c.output, request_for(copy, {"charlie"}, c.mode));
    EXPECT_EQ(evidence.passed, c.passed) << c.name;
    // Fatal, because the lines below index into the value as an array.
    ASSERT_EQ(evidence.retained_timeline.is_array(), c.timeline) << c.name;
    if (c.timeline) {
      ASSERT_EQ(evidence.retained_timeline.size(), 2u) << c.name;
      // The second range starts at 3.0 s and its window 20 ms later.
      EXPECT_NEAR(evidence.retained_timeline[1]["source_start"].get<double>(), 3.02, 1e-12) << c.name;
    }
  }
  // A timeline that does not add up stays null and fails.
  Samples longer = copy.output;
  // 1600 samples add 100 ms to the 4 s of the ranges, too much for the lengths to agree.
  testing::append_samples(longer, copy.source, 0, 1600);
  const auto evidence =
      preservation_evidence(copy.source, longer, request_for(copy, {"charlie"}, PreservationMode::automatic_cuts));
  EXPECT_FALSE(evidence.passed);
  EXPECT_TRUE(evidence.retained_timeline.is_null());
}

TEST(PreservationEvidenceTest, AllEvidenceRowsPassed) {
  // The reference row; the failing cases vary the shape or value of its proof.
  const Json passed = Json::parse(R"({"word_id":"w1","word":"a","proof":{"passed":true}})");
  // Only a boolean true inside a proof object counts, so text, the number 1 and missing or null
  // values fail without an error. No rows at all pass here, which leaves refusing an empty
  // transcript to the caller. The array case wraps a passing row to show that the test does not
  // look inside it.
  const struct {
    const char* name;
    std::vector<Json> rows;
    bool all_passed;
  } cases[] = {
      {"no rows", {}, true},
      {"every proof passed", {passed, passed}, true},
      {"one proof failed", {passed, Json::parse(R"({"proof":{"passed":false}})")}, false},
      {"a proof without passed", {Json::parse(R"({"proof":{"relative_error":0}})")}, false},
      {"a null proof", {Json::parse(R"({"proof":null})")}, false},
      {"no proof", {Json::parse(R"({"word":"a"})")}, false},
      {"passed as text", {Json::parse(R"({"proof":{"passed":"true"}})")}, false},
      {"passed as 1", {Json::parse(R"({"proof":{"passed":1}})")}, false},
      {"a row that is not an object", {Json::array({passed})}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(all_evidence_rows_passed(c.rows), c.all_passed) << c.name;
}

}  // namespace
}  // namespace zuvo
