// The rules a review cut decides by, on hand-made records and sample arrays: which removals
// are the listener's own selections, which joins keep a baseline's crossfade, which automatic
// ranges need a local check and how far its quiet-bounded context reaches.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "video/review_cut/combined_cleanup_validation.h"
#include "video/review_cut/local_context.h"
#include "video/review_cut/review_cut_plan.h"
#include "video/transcript/word_keys.h"

namespace zuvo {
namespace {

RemovalIntent intent_selecting(std::string event_id, bool remove, double start, double end,
                               double sample_start = 0, double context = 4) {
  RemovalIntent intent;
  intent.id = "row-" + event_id;
  intent.event_id = std::move(event_id);
  intent.remove = remove;
  intent.sample_source_start_seconds = sample_start;
  intent.selection = SelectedRange{start, end, context};
  return intent;
}

TranscriptWord heard_word(std::string text, double start, double end, std::optional<double> confidence = 0.9) {
  TranscriptWord word;
  word.text = text;
  word.normalized = normalize_word_key(text);
  word.start_seconds = start;
  word.end_seconds = end;
  word.confidence = confidence;
  return word;
}

TEST(ReviewCutRulesTest, RemovalsMatchOnlyValidSelectionsMarkedForRemoval) {
  Review review;
  review.duration_seconds = 20;
  review.removal_intents = {intent_selecting("a", true, 1, 2),
                            intent_selecting("b", false, 3, 4),
                            // Ends beyond its 4 s sample context (from 5): not a valid selection.
                            intent_selecting("c", true, 8, 9.5, 5, 4),
                            intent_selecting("d", true, 12, 13, 11, 2)};
  const struct {
    ClipRange range;
    bool user_selection;
  } cases[] = {
      {{1, 2}, true},
      {{1 + 0.0000009, 2 - 0.0000009}, true},
      {{1 + 0.0000011, 2}, false},
      {{1, 2.0000011}, false},
      {{3, 4}, false},  // not marked for removal
      {{8, 9.5}, false},
      {{12, 13}, true},
      {{5, 6}, false},
  };
  std::vector<ClipRange> removals;
  std::vector<ClipRange> expected_automatic;
  for (const auto& c : cases) {
    EXPECT_EQ(equals_valid_user_selection(c.range, review), c.user_selection)
        << c.range.start_seconds << " " << c.range.end_seconds;
    removals.push_back(c.range);
    if (!c.user_selection) expected_automatic.push_back(c.range);
  }
  const auto bounds = [](const std::vector<ClipRange>& ranges) {
    std::vector<std::pair<double, double>> out;
    for (const auto& range : ranges) out.emplace_back(range.start_seconds, range.end_seconds);
    return out;
  };
  EXPECT_EQ(bounds(check_selection_range(removals, review)), bounds(expected_automatic));
}

TEST(ReviewCutRulesTest, BaselineJoinsKeepTheirCrossfadeAndNewJoinsTakeTheSmoothing) {
  BaselineSource baseline;
  baseline.kept_ranges = {{0, 2}, {2.5, 6}, {7, 9}};
  // The middle range split by a new cut at 4..4.3; the join 6 | 7 moved by 0.0000005 still matches.
  const std::vector<ClipRange> render = {{0, 2}, {2.5, 4}, {4.3, 6.0000005}, {7, 9}};
  EXPECT_EQ(baseline_join_crossfades(render, baseline, 0.12, 10).value(), (std::vector<double>{0.12, 0.01, 0.12}));
  // A join whose one side only is a baseline boundary is new.
  EXPECT_EQ(baseline_join_crossfades({{0, 2}, {2.6, 6}}, baseline, 0.12, 7).value(), std::vector<double>{0.007});
  // With one baseline range every join is new.
  BaselineSource single;
  single.kept_ranges = {{0, 9}};
  EXPECT_EQ(baseline_join_crossfades({{0, 2}, {3, 9}}, single, 0, 200).value(), std::vector<double>{0.2});
  for (const std::uint16_t fade : {0, 201}) {
    const auto refused = baseline_join_crossfades(render, baseline, 0.12, fade);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().single_line(), "review joins need 1..200 ms smoothing");
  }
}

TEST(ReviewCutRulesTest, BaselineReportMustMatchItsBaselineAndCarryAUsableCrossfade) {
  Review review;
  review.input_path = "cleaned.mov";
  review.baseline_source = BaselineSource{"talk.mov", "00", {{0, 2}, {2.5, 6}}, "report.json"};
  const struct {
    BaselineReport report;
    std::size_t kept_ranges;
    bool accepted;
  } cases[] = {
      {{"talk.mov", "cleaned.mov", 0.12}, 2, true},
      {{"talk.mov", "cleaned.mov", 0.2}, 2, true},
      {{"talk.mov", "cleaned.mov", 0.25}, 2, false},
      {{"talk.mov", "cleaned.mov", 0}, 2, false},
      {{"talk.mov", "cleaned.mov", 0}, 1, true},
      {{"talk.mov", "cleaned.mov", -0.1}, 2, false},
      {{"talk.mov", "cleaned.mov", std::numeric_limits<double>::quiet_NaN()}, 2, false},
      {{"other.mov", "cleaned.mov", 0.12}, 2, false},
      {{"talk.mov", "talk.mov", 0.12}, 2, false},
  };
  for (const auto& c : cases) {
    review.baseline_source->kept_ranges.resize(c.kept_ranges, ClipRange{0, 2});
    const auto checked = check_baseline_report(c.report, review);
    EXPECT_EQ(checked.ok(), c.accepted) << c.report.input_path << " " << c.report.crossfade_seconds;
    if (!checked.ok()) {
      EXPECT_EQ(checked.error().single_line(), "invalid baseline audio treatment");
    }
    review.baseline_source->kept_ranges = {{0, 2}, {2.5, 6}};
  }
}

TEST(ReviewCutRulesTest, OnlyAnUnnamedHostRemovalOfTheExactRangeCoversIt) {
  Review review;
  review.removal_intents = {intent_selecting("named", true, 1, 2)};
  EXPECT_FALSE(covered_by_host_removal(review, {5, 6}));  // no assessment at all
  review.agent_assessment = AgentAssessment{
      "host",
      "remove fillers",
      {AgentChoice{"kept", Decision::keep, ClipRange{5, 6}, "", {}},
       AgentChoice{"pending", Decision::pending, ClipRange{7, 8}, "", {}},
       AgentChoice{"named", Decision::remove, ClipRange{9, 10}, "", {}},
       AgentChoice{"free", Decision::remove, ClipRange{11, 12}, "", {}},
       AgentChoice{"no-range", Decision::remove, std::nullopt, "", {}}}};
  EXPECT_FALSE(covered_by_host_removal(review, {5, 6}));
  EXPECT_FALSE(covered_by_host_removal(review, {7, 8}));
  EXPECT_FALSE(covered_by_host_removal(review, {9, 10}));
  EXPECT_TRUE(covered_by_host_removal(review, {11, 12}));
  EXPECT_TRUE(covered_by_host_removal(review, {11.0000009, 12}));
  EXPECT_FALSE(covered_by_host_removal(review, {11, 12.000002}));
}

TEST(ReviewCutRulesTest, RangesTouchingMeaningfulWordsOrAnEmptyTranscriptNeedLocalValidation) {
  const std::vector<TranscriptWord> words = {heard_word("Hello,", 0.3, 0.55), heard_word("um", 0.7, 0.95),
                                             heard_word("today.", 1.1, 1.35)};
  EXPECT_FALSE(range_needs_local_validation(words, {0.66, 0.99}));  // the filler only
  EXPECT_FALSE(range_needs_local_validation(words, {0.55, 1.1}));   // touching ends are no overlap
  EXPECT_FALSE(range_needs_local_validation(words, {3, 4}));        // no word at all
  EXPECT_TRUE(range_needs_local_validation(words, {0.66, 1.2}));
  EXPECT_TRUE(range_needs_local_validation(words, {0.5, 0.8}));
  EXPECT_TRUE(range_needs_local_validation({}, {3, 4}));
}

TEST(ReviewCutRulesTest, ThePrimedTranscriptMustHoldExactlyOneConfidentFillerInsideTheRange) {
  const ClipRange range{1, 2};
  const auto meaningful = heard_word("today", 2.1, 2.4);
  const struct {
    std::vector<TranscriptWord> words;
    bool passes;
  } cases[] = {
      {{heard_word("um", 1.2, 1.6), meaningful}, true},
      {{heard_word("um", 1.2, 1.6, 0.2), meaningful}, true},
      {{heard_word("um", 1.2, 1.6, 1.0), meaningful}, true},
      {{heard_word("um", 1.2, 1.6, 0.15), meaningful}, false},
      {{heard_word("um", 1.2, 1.6, std::nullopt)}, false},
      {{heard_word("um", 1.2, 1.6, std::numeric_limits<double>::quiet_NaN())}, false},
      {{heard_word("um", 1.1, 1.4), heard_word("uh", 1.5, 1.8)}, false},  // two fillers
      {{heard_word("um", 0.5, 1.4)}, false},                             // midpoint 0.95 outside
      {{heard_word("um", 0.0, 2.0)}, true},                              // midpoint exactly 1
      {{meaningful}, false},                                              // no filler
      {{heard_word("um", 2.0, 2.2)}, false},                             // touching is no overlap
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(single_confident_filler_inside(cases[i].words, range), cases[i].passes) << "case " << i;
  }
}

// Loud everywhere except the quiet stretches given in samples, [first, end).
std::vector<std::int16_t> speech_with_quiet(std::size_t count, std::vector<std::pair<std::size_t, std::size_t>> quiet) {
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) samples[i] = (i % 2 == 0) ? 3000 : -3000;
  for (const auto& [first, end] : quiet) {
    for (std::size_t i = first; i < end && i < count; ++i) samples[i] = 10;
  }
  return samples;
}

TEST(ReviewCutRulesTest, TheLocalContextEndsInTheMiddleOfTheNearestQuietTenth) {
  constexpr std::size_t rate = 16000;
  const struct {
    const char* name;
    std::size_t count;
    std::vector<std::pair<std::size_t, std::size_t>> quiet;
    ClipRange range;
    std::size_t start;
    std::size_t end;
  } cases[] = {
      // 3 s in: a = 0, the context starts at sample 0; nothing quiet after: E = n.
      {"early range", 12 * rate, {}, {3, 3.5}, 0, 12 * rate},
      // No quiet anywhere: 6 s beyond the 6 s margin on both sides.
      {"loud throughout", 40 * rate, {}, {15, 16}, 3 * rate, 28 * rate},
      // a = 144000: the first window looked at, from a - 1601 = 142399, is quiet.
      {"quiet before", 40 * rate, {{130000, 150000}}, {15, 16}, 142399 + 800, 28 * rate},
      // Stepping back by 320: the window from 131199 still holds 99 loud samples; the one
      // from 130879 is the first quiet one.
      {"quiet further back", 40 * rate, {{130000, 132700}}, {15, 16}, 130879 + 800, 28 * rate},
      // After: c = b = 352000; the windows from c and c + 320 hold loud samples, c + 640 is quiet.
      {"quiet after", 40 * rate, {{352640, 354400}}, {15, 16}, 3 * rate, 352640 + 800},
      // The search back stops at sample 0; the one forward at the end of the samples.
      {"short source", 20 * rate, {}, {10, 11}, 0, 20 * rate},
  };
  for (const auto& c : cases) {
    const auto samples = speech_with_quiet(c.count, c.quiet);
    const auto found = local_context(samples, c.range);
    ASSERT_TRUE(found.ok()) << c.name << ": " << found.error().single_line();
    EXPECT_EQ(found->start_sample, c.start) << c.name;
    EXPECT_EQ(found->end_sample, c.end) << c.name;
    const double offset = static_cast<double>(c.start) / rate;
    EXPECT_DOUBLE_EQ(found->offset_seconds, offset) << c.name;
    EXPECT_DOUBLE_EQ(found->relative.start_seconds, c.range.start_seconds - offset) << c.name;
    EXPECT_DOUBLE_EQ(found->relative.end_seconds, c.range.end_seconds - offset) << c.name;
  }
}

TEST(ReviewCutRulesTest, AContextWithoutSamplesIsRefused) {
  const auto samples = speech_with_quiet(2 * 16000, {});
  for (const ClipRange range : {ClipRange{20, 21}, ClipRange{std::numeric_limits<double>::infinity(), 1}}) {
    const auto found = local_context(samples, range);
    ASSERT_FALSE(found.ok());
    EXPECT_EQ(found.error().single_line(), "invalid local context");
  }
  EXPECT_TRUE(local_context(std::vector<std::int16_t>(1000), {0, 0.01}).ok());
}

TEST(ReviewCutRulesTest, AWindowIsQuietBelowAMeanSquareOfOneTenThousandth) {
  // 328 / 32768 squared is just above 0.0001, 327 just below.
  EXPECT_FALSE(quiet_speech_window(std::vector<std::int16_t>(1600, 328)));
  EXPECT_TRUE(quiet_speech_window(std::vector<std::int16_t>(1600, 327)));
  EXPECT_TRUE(quiet_speech_window(std::vector<std::int16_t>(1600, -327)));
}

}  // namespace
}  // namespace zuvo
