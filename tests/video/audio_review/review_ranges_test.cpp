// The range rules of a review: the candidate rule, the baseline mapping and the
// pieces kept around removals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/float_limits.h"
#include "support/outcome_text.h"
#include "video/audio_review/baseline_mapping.h"
#include "video/audio_review/candidate_rule.h"
#include "video/audio_review/range_gaps.h"

namespace zuvo {
namespace {

using testing::kNan;
using testing::kInf;
// Shared by every range, order, finiteness and evidence refusal below, so those rows prove that a
// list is refused but not which of these rules refused it.
constexpr const char* kOrderedRanges = "candidates require ordered non-overlapping source ranges and audio evidence";

// Folds acceptance and refusal into one string, so a table row can state either outcome and a
// single comparison also checks the exact wording.
std::string refusal_text(const Status& status) { return status.ok() ? "<ok>" : status.error().message(); }

using testing::ranges_text;

// Entry i ends at double(i + 1) * 0.1, the very expression that gives entry i + 1 its start, so
// neighbours touch bit for bit. Adding 0.1 step by step could round differently and turn a touch
// into a tiny overlap. With 100 entries the last end is 10, the duration the table uses.
std::vector<Candidate> touching(std::size_t count) {
  std::vector<Candidate> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back({double(i) * 0.1, double(i + 1) * 0.1, "breath"});
  return out;
}

TEST(ReviewRangesTest, CandidateRule) {
  std::vector<Candidate> too_many = touching(101);
  too_many[0].start_seconds = kNan;  // never looked at: the count is refused first
  // Two rows need care. The infinite end is paired with an infinite duration, so a plain "end <=
  // duration" would accept it and only a finiteness check refuses it. The Unicode row holds a
  // no-break space and an em space, which a check for ASCII blanks alone would take for real
  // evidence.
  const struct {
    const char* what;
    std::vector<Candidate> candidates;
    double duration;
    std::string expected;
  } cases[] = {
      {"empty list", {}, 10, "<ok>"},
      {"100 touching ranges", touching(100), 10, "<ok>"},
      {"101 entries", too_many, 10, "at most 100 candidates per review; nothing is silently truncated"},
      {"ends exactly at the duration", {{9, 10, "breath"}}, 10, "<ok>"},
      {"negative first start", {{-0.1, 1, "breath"}}, 10, kOrderedRanges},
      {"overlap", {{1, 2, "a"}, {1.9, 3, "b"}}, 10, kOrderedRanges},
      {"out of order", {{5, 6, "a"}, {1, 2, "b"}}, 10, kOrderedRanges},
      {"empty range", {{1, 1, "a"}}, 10, kOrderedRanges},
      {"past the duration", {{9, 10.5, "a"}}, 10, kOrderedRanges},
      {"NaN end", {{1, kNan, "a"}}, 10, kOrderedRanges},
      {"infinite end", {{1, kInf, "a"}}, kInf, kOrderedRanges},
      {"evidence only spaces", {{1, 2, "  \t"}}, 10, kOrderedRanges},
      {"evidence only Unicode spaces", {{1, 2, "\u00a0\u2003"}}, 10, kOrderedRanges},
      {"empty evidence", {{1, 2, ""}}, 10, kOrderedRanges},
  };
  for (const auto& c : cases)
    EXPECT_EQ(refusal_text(check_candidate_ranges(c.candidates, c.duration)), c.expected) << c.what;

  // The events differ in decision and in their last member, yet both must come back as candidates,
  // in event order and with their own times and evidence.
  const std::vector<Event> events = {Event{"inhale-1", {1, 2, "a"}, Decision::keep, "s.wav", 0},
                                     Event{"inhale-2", {3, 4, "b"}, Decision::pending, "s.wav", 2}};
  const auto candidates = review_candidates(events);
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[1].evidence, "b");
  EXPECT_EQ(candidates[1].start_seconds, 3);
}

TEST(ReviewRangesTest, BaselineMapping) {
  const std::vector<ClipRange> kept = {{0, 2}, {3, 5}};  // the baseline lasts 4 s
  // Baseline time runs over the kept pieces laid end to end, so baseline 2 is source 3. Selection
  // 1.5 to 2.5 therefore splits into source 1.5 to 2.0 and 3.0 to 3.5. An end at 4.04 is clipped
  // to 4, while 4.1 is refused, and a start at 4 is refused even though its end is within the
  // tolerance. Rows with bad kept ranges have no selections: the baseline is checked regardless.
  const struct {
    const char* what;
    std::vector<ClipRange> selections;
    std::vector<ClipRange> kept;
    std::string expected;
  } cases[] = {
      {"across the cut", {{1.5, 2.5}}, kept, "(1.5, 2.0)(3.0, 3.5)"},
      {"inside the tolerance at the end", {{3.5, 4.04}}, kept, "(4.5, 5.0)"},
      {"two in order", {{0, 1}, {1, 2}}, kept, "(0.0, 1.0)(1.0, 2.0)"},
      {"no selections", {}, kept, ""},
      {"beyond the tolerance", {{3.9, 4.1}}, kept, "selection outside cleaned baseline timeline"},
      {"overlapping selections", {{1, 2}, {1.5, 3}}, kept, "selection outside cleaned baseline timeline"},
      {"starting at the end", {{4, 4.01}}, kept, "selection outside cleaned baseline timeline"},
      {"negative start", {{-1, 1}}, kept, "selection outside cleaned baseline timeline"},
      {"empty selection", {{1, 1}}, kept, "selection outside cleaned baseline timeline"},
      {"NaN selection", {{kNan, 1}}, kept, "selection outside cleaned baseline timeline"},
      {"no kept ranges", {}, {}, "empty baseline timeline"},
      {"kept ranges overlapping", {}, {{0, 2}, {1, 3}}, "invalid baseline timeline"},
      {"kept range reversed", {}, {{2, 1}}, "invalid baseline timeline"},
      {"kept range before 0", {}, {{-1, 1}}, "invalid baseline timeline"},
      {"kept range not finite", {}, {{0, kInf}}, "invalid baseline timeline"},
      {"kept ranges touching", {{0.5, 1.5}}, {{0, 1}, {1, 2}}, "(0.5, 1.0)(1.0, 1.5)"},
  };
  for (const auto& c : cases) {
    const auto mapped = map_baseline_selection(c.selections, c.kept);
    EXPECT_EQ(mapped.ok() ? ranges_text(*mapped) : mapped.error().message(), c.expected) << c.what;
  }
}

// Ranges a render cut (moved onto the frame grid) come back on the baseline's clock.
TEST(ReviewRangesTest, CutRangesBackOnTheBaseline) {
  const std::vector<ClipRange> kept = {{0, 2}, {3, 5}};
  // The opposite direction: source 3.5 lies 0.5 into the second piece, which begins at baseline 2,
  // so it becomes 2.5. A start 0.0000005 s early counts as the piece's own start, an end at 2.03
  // is clipped to 2, and a range starting in the gap is left out without an error.
  const struct {
    const char* what;
    std::vector<ClipRange> cut;
    std::string expected;
  } cases[] = {
      {"one in each kept piece", {{0.5, 1}, {3.5, 4}}, "(0.5, 1.0)(2.5, 3.0)"},
      {"starting a hair before a kept piece", {{2.9999995, 3.5}}, "(2.0, 2.5)"},
      {"ending past its kept piece", {{1.5, 2.03}}, "(1.5, 2.0)"},
      {"starting in no kept piece", {{2.5, 2.9}}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ranges_text(cut_ranges_on_baseline(c.cut, kept)), c.expected) << c.what;
}

TEST(ReviewRangesTest, ComplementKeepsPiecesOfAtLeastTwoHundredthsAndGapsFollowSilences) {
  // In the overlapping row the second removal ends at 3, before the first one's end at 4. The next
  // kept piece must start at the furthest end reached so far, or source 3 to 4 would come back
  // although it was removed.
  const struct {
    const char* what;
    std::vector<ClipRange> removed;
    double duration;
    std::string expected;
  } cases[] = {
      {"nothing removed", {}, 10, "(0.0, 10.0)"},
      {"one removal", {{2, 3}}, 10, "(0.0, 2.0)(3.0, 10.0)"},
      {"a short head is dropped", {{0.01, 3}}, 10, "(3.0, 10.0)"},
      {"a piece of exactly 0.02 s stays", {{0.02, 9}}, 10, "(0.0, 0.02)(9.0, 10.0)"},
      {"overlapping removals", {{1, 4}, {2, 3}}, 10, "(0.0, 1.0)(4.0, 10.0)"},
      {"removals clamped into the source", {{-1, 1}, {9, 12}}, 10, "(1.0, 9.0)"},
      {"everything removed", {{0, 10}}, 10, ""},
      {"duration not finite", {}, kNan, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ranges_text(complement_ranges(c.removed, c.duration)), c.expected) << c.what;

  // Only the space between neighbours counts: 2 to 3 and 3 to 4 touch and give no gap, and nothing
  // is reported before the first range or after the last.
  EXPECT_EQ(ranges_text(gaps_between_ranges({{0, 1, 1}, {2, 3, 1}, {3, 4, 1}, {5, 6, 1}})), "(1.0, 2.0)(4.0, 5.0)");
  EXPECT_EQ(ranges_text(gaps_between_ranges({{0, 1, 1}})), "");
}

}  // namespace
}  // namespace zuvo
