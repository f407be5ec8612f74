// Decisions on a review and the ranges a review removes and keeps: every check
// takes its whole input or refuses it and changes nothing.
#include "video/audio_review/review_decisions.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "support/float_limits.h"
#include "support/outcome_text.h"
#include "video/audio_review/review_samples.h"
#include "video/audio_review/review_selection.h"

namespace zuvo {
namespace {

using testing::written;

using testing::kNan;
// Answers a host's range that leaves its sample's context or the source, and also one that is
// empty or not finite.
constexpr const char* kOutsideContext = "range must be inside inspected sample context";
// Answers a user's selection that breaks its bounds, and also one whose context length is itself
// out of range.
constexpr const char* kBadSelection = "selection must be a positive range inside its source context";

using testing::ranges_text;

// Turns either result into one string, so a table needs a single expected text for success and
// failure. An accepted but empty list reads as an empty string.
std::string outcome(const Result<std::vector<ClipRange>>& ranges) {
  return ranges.ok() ? ranges_text(*ranges) : ranges.error().message();
}

// Three pending events on a 10 s source; the last one's sample context runs past the source's end.
Review three_events() {
  Review review = testing::bare_review();
  review.duration_seconds = 10;
  // The last value of each event is the second at which its sample starts. A context lasts 3 s
  // from there, so the first reaches 3.5 s, the second 5 s, and the third would reach 11 s on this
  // 10 s source.
  review.events = {Event{"inhale-1", {1, 1.4, "intake"}, Decision::pending, "s1.wav", 0.5},
                   Event{"inhale-2", {3.6, 4, "breath"}, Decision::pending, "s2.wav", 2},
                   Event{"inhale-3", {9, 9.4, "gasp"}, Decision::pending, "s3.wav", 8}};
  return review;
}

// check_choice_ids both checks the choices and writes their decisions into the events it is given.
// It has to look through the whole list before the first write, or a bad ID late in the list would
// leave earlier choices applied.
TEST(ReviewDecisionsTest, PlainChoicesNameEachKnownEventOnce) {
  Review review = three_events();
  // An empty list is valid and decides nothing; events may stay pending.
  ASSERT_TRUE(check_choice_ids(review.events, {}).ok());
  EXPECT_EQ(written(review), written(three_events()));

  // The review's written text serves as a snapshot, so a change to whatever is written shows
  // without comparing field by field.
  const std::string before = written(review);
  const auto duplicate =
      check_choice_ids(review.events, {{"inhale-1", Decision::remove}, {"inhale-1", Decision::keep}});
  ASSERT_FALSE(duplicate.ok());
  EXPECT_EQ(duplicate.error().message(), "unknown or duplicate inhale ID: inhale-1");
  // inhale-2 is known and stands first in the list. The comparison below shows that its removal
  // was not applied before inhale-9 turned out to be unknown.
  const auto unknown = check_choice_ids(review.events, {{"inhale-2", Decision::remove}, {"inhale-9", Decision::keep}});
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message(), "unknown or duplicate inhale ID: inhale-9");
  EXPECT_EQ(written(review), before);

  // An id two events carry names neither: one choice never decides both.
  Review shared = three_events();
  shared.events[2].id = "inhale-2";
  const std::string shared_before = written(shared);
  const auto ambiguous = check_choice_ids(shared.events, {{"inhale-2", Decision::remove}});
  ASSERT_FALSE(ambiguous.ok());
  EXPECT_EQ(ambiguous.error().message(), "unknown or duplicate inhale ID: inhale-2");
  EXPECT_EQ(written(shared), shared_before);

  // The choices are out of event order and leave out inhale-1, which stays pending: they are
  // matched by ID and not by position.
  ASSERT_TRUE(check_choice_ids(review.events, {{"inhale-3", Decision::keep}, {"inhale-2", Decision::remove}}).ok());
  EXPECT_EQ(review.events[0].decision, Decision::pending);
  EXPECT_EQ(review.events[1].decision, Decision::remove);
  EXPECT_EQ(review.events[2].decision, Decision::keep);
}

// A judgement that gives a range.
AgentChoice ranged(const char* id, Decision decision, double start, double end) {
  // The rationale is filled in because a blank one is refused whatever the range.
  return {id, decision, ClipRange{start, end}, "listened", {}};
}

// Host judgements are held to more than plain choices: there must be one for each event, with a
// rationale, and a removal needs exact boundaries. Checking and applying happen in one call, so a
// refusal must leave the review's written text as it was.
TEST(ReviewDecisionsTest, HostJudgementsAreCheckedWholeBeforeAnyIsApplied) {
  // Builds one pending judgement with a rationale for each event, then lets the case alter the
  // list, so a case spells out just what it is about.
  const auto judged = [](std::function<void(std::vector<AgentChoice>&)> change) {
    std::vector<AgentChoice> choices = {{"inhale-1", Decision::pending, std::nullopt, "listened", {}},
                                        {"inhale-2", Decision::pending, std::nullopt, "listened", {}},
                                        {"inhale-3", Decision::pending, std::nullopt, "listened", {}}};
    change(choices);
    return choices;
  };
  // For inhale-1, whose sample starts at 0.5 s, a range may end at 0.5 + 3 = 3.5 s but not at
  // 3.5001 s, and may not start at 0.4 s. For inhale-3 the source's end at 10 s comes before the
  // context's at 11 s, so 10 s is accepted and 10.5 s is not.
  const struct {
    const char* what;
    std::vector<AgentChoice> choices;
    const char* expected;
  } cases[] = {
      {"one judgement short", judged([](auto& c) { c.pop_back(); }), "assess every candidate before escalation"},
      {"an id twice", judged([](auto& c) { c[2].id = "inhale-1"; }), "duplicate ID or missing investigation rationale"},
      {"blank rationale", judged([](auto& c) { c[1].rationale = " \n"; }),
       "duplicate ID or missing investigation rationale"},
      {"unknown id", judged([](auto& c) { c[1].id = "inhale-7"; }), "unknown candidate"},
      {"keep with a range", judged([](auto& c) { c[0] = ranged("inhale-1", Decision::keep, 1, 1.2); }),
       "keep decisions cannot supply a range"},
      {"remove without a range", judged([](auto& c) { c[0].decision = Decision::remove; }),
       "removal requires exact contextual boundaries"},
      {"ends at sample start + 3", judged([](auto& c) { c[0] = ranged("inhale-1", Decision::remove, 1, 3.5); }),
       "<ok>"},
      {"ends just after it", judged([](auto& c) { c[0] = ranged("inhale-1", Decision::remove, 1, 3.5001); }),
       kOutsideContext},
      {"starts before the sample", judged([](auto& c) { c[0] = ranged("inhale-1", Decision::remove, 0.4, 1); }),
       kOutsideContext},
      {"ends at the source's end", judged([](auto& c) { c[2] = ranged("inhale-3", Decision::remove, 9, 10); }), "<ok>"},
      {"the source ends before the context does",
       judged([](auto& c) { c[2] = ranged("inhale-3", Decision::remove, 9, 10.5); }), kOutsideContext},
      {"not finite", judged([](auto& c) { c[0] = ranged("inhale-1", Decision::remove, kNan, 1); }), kOutsideContext},
      {"empty range", judged([](auto& c) { c[0] = ranged("inhale-1", Decision::remove, 1, 1); }), kOutsideContext},
      {"ranges that make candidates overlap", judged([](auto& c) {
         // Each range fits its own sample, but as new candidate bounds they overlap from 3.4 to
         // 3.5 s. The second belongs to a pending judgement and still counts, since its range
         // replaces the candidate's bounds too.
         c[0] = ranged("inhale-1", Decision::remove, 1, 3.5);
         c[1] = ranged("inhale-2", Decision::pending, 3.4, 4);
       }),
       "candidates require ordered non-overlapping source ranges and audio evidence"},
  };
  for (const auto& c : cases) {
    // A new review for each case, because an accepted list changes the one it is given.
    Review review = three_events();
    const auto status = validate_candidate_decisions(review, c.choices);
    EXPECT_EQ(status.ok() ? "<ok>" : status.error().message(), c.expected) << c.what;
    if (!status.ok()) {
      EXPECT_EQ(written(review), written(three_events())) << c.what;
    }
  }

  // Applied: every decision, and a range wherever one was given, pending ones included.
  Review review = three_events();
  ASSERT_TRUE(validate_candidate_decisions(
                  review, judged([](auto& c) {
                    c[0] = {"inhale-1", Decision::remove, ClipRange{1.1, 1.3}, "clear breath", {"a.wav"}};
                    c[1] = {"inhale-2", Decision::pending, ClipRange{3.5, 3.9}, "maybe a consonant", {}};
                    c[2].decision = Decision::keep;
                  }))
                  .ok());
  EXPECT_EQ(review.events[0].decision, Decision::remove);
  EXPECT_EQ(ranges_text({{review.events[0].candidate.start_seconds, review.events[0].candidate.end_seconds}}),
            "(1.1, 1.3)");
  // A range replaces the candidate's bounds alone; its evidence stays, and the judgement's
  // rationale does not take its place.
  EXPECT_EQ(review.events[0].candidate.evidence, "intake");
  EXPECT_EQ(review.events[1].decision, Decision::pending);
  EXPECT_EQ(review.events[1].candidate.start_seconds, 3.5);
  EXPECT_EQ(review.events[2].decision, Decision::keep);
  // A keep decision brings no range, so the candidate keeps its own start.
  EXPECT_EQ(review.events[2].candidate.start_seconds, 9);

  // More than 100 events fail the candidate rule's count, whatever the judgements.
  Review crowded = testing::bare_review();
  crowded.duration_seconds = 200;
  std::vector<AgentChoice> all_pending;
  // The events run from 0.1 to 0.5 s, 1.1 to 1.5 s and so on up to 100.5 s. They are in order,
  // apart, inside the 200 s source and inside their samples, so the count of 101 is the one rule
  // they break.
  for (int i = 0; i < 101; ++i) {
    const std::string id = "inhale-" + std::to_string(i + 1);
    crowded.events.push_back(Event{id, {i + 0.1, i + 0.5, "breath"}, Decision::pending, "s.wav", double(i)});
    all_pending.push_back({id, Decision::pending, std::nullopt, "listened", {}});
  }
  const auto refused = validate_candidate_decisions(crowded, all_pending);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "at most 100 candidates per review; nothing is silently truncated");
}

// The default sample start is that of inhale-1 in three_events(). A selection is measured against
// the start given here and not the event's: some cases below give inhale-2 a start of 1 s, where
// its event has 2 s, and a selection from 1 s is accepted.
RemovalIntent intent(std::string event_id, bool remove, std::optional<SelectedRange> selection,
                     double sample_start = 0.5) {
  return RemovalIntent{"row-" + event_id, event_id,     "Row",        remove,   "needs_boundary_validation",
                       "s.wav",           sample_start, std::nullopt, selection};
}

// An intent for inhale-1 ticked for removal, with a selection in the sample starting at 0.5 s.
RemovalIntent ticked(double start, double end, double context) {
  return intent("inhale-1", true, SelectedRange{start, end, context});
}

// Two ticked selections as the page's handles give them, in whole milliseconds from each
// sample's start: the first ends `first_end` s into a sample at 2.6400000000000006 s, the
// second starts 1.38 s into one at 2.92 s. 1.66 s meets it on the same instant, which
// floating point puts 1e-15 s later.
std::function<void(Review&)> meeting_at(double first_end) {
  // Captures first_end by value, since the function is called after meeting_at() has returned. At
  // 1.66 the tiny overlap has to pass as rounding, and both ranges come back unmerged; at 1.661
  // the overlap is a whole millisecond and is refused.
  return [first_end](Review& r) {
    const double first = 2.6400000000000006;
    r.removal_intents = {intent("inhale-1", true, SelectedRange{first + 1.3, first + first_end, 3}, first),
                         intent("inhale-2", true, SelectedRange{2.92 + 1.38, 2.92 + 2, 3}, 2.92)};
  };
}

// Runs two functions over the same review: validate_review_selection() gives the ranges to remove,
// and review_keep_ranges() what is left of the 10 s source. They can disagree on success: removing
// 0 to 10 s is a valid selection, but keeping nothing is an error.
TEST(ReviewDecisionsTest, SelectionRulesAndKeepRanges) {
  // Its mere presence changes two answers, even with no choices in it: an empty selection is
  // accepted, and an event's own removal decision counts.
  const AgentAssessment no_choices{"host", "tidy", {}};
  const struct {
    const char* what;
    std::function<void(Review&)> change;
    std::string removals;
    // Left empty where the removals alone are checked; review_keep_ranges() is then not called.
    std::string keep;
  } cases[] = {
      {"nothing selected", [](Review&) {}, "no exact ranges selected for removal",
       "no exact ranges selected for removal"},
      {"nothing selected, with an assessment", [&](Review& r) { r.agent_assessment = no_choices; }, "", "(0.0, 10.0)"},
      {"nothing selected, with a baseline",
       [](Review& r) {
         // A baseline has the same effect as an assessment here: removing nothing becomes a valid
         // answer that keeps the whole source.
         r.baseline_source = BaselineSource{"o.mov", "x", {{0, 10}}, "c.json"};
       },
       "", "(0.0, 10.0)"},
      {"ticked without boundaries", [](Review& r) { r.removal_intents = {intent("inhale-1", true, std::nullopt)}; },
       "selected sound has no exact user boundaries; reopen review", ""},
      {"unticked intents are skipped, selection or not",
       [](Review& r) {
         // A selection from 9 back to 8 s with a context of 0 would be refused if it were ticked.
         // The message about nothing selected shows that it was passed over unread.
         r.removal_intents = {intent("inhale-1", false, SelectedRange{9, 8, 0})};
       },
       "no exact ranges selected for removal", ""},
      {"selection inside a 3 s context", [](Review& r) { r.removal_intents = {ticked(1.2, 1.5, 3)}; }, "(1.2, 1.5)",
       "(0.0, 1.2)(1.5, 10.0)"},
      {"context of 1.5 s", [](Review& r) { r.removal_intents = {ticked(1.2, 1.5, 1.5)}; }, kBadSelection, ""},
      {"context of 1.9 s", [](Review& r) { r.removal_intents = {ticked(1.2, 1.5, 1.9)}; }, kBadSelection, ""},
      {"context of 2 s", [](Review& r) { r.removal_intents = {ticked(1.2, 1.5, 2)}; }, "(1.2, 1.5)",
       "(0.0, 1.2)(1.5, 10.0)"},
      {"context of 10 s", [](Review& r) { r.removal_intents = {ticked(1.2, 1.5, 10)}; }, "(1.2, 1.5)",
       "(0.0, 1.2)(1.5, 10.0)"},
      {"context of 10.5 s", [](Review& r) { r.removal_intents = {ticked(1.2, 1.5, 10.5)}; }, kBadSelection, ""},
      {"ends past the context", [](Review& r) { r.removal_intents = {ticked(1.2, 3.6, 3)}; }, kBadSelection, ""},
      {"starts before the sample", [](Review& r) { r.removal_intents = {ticked(0.4, 1, 3)}; }, kBadSelection, ""},
      {"ends past the source",
       [](Review& r) {
         // The selection lies within its sample's context of 9 to 12 s, so the source's end at 10
         // s is what refuses it.
         r.removal_intents = {intent("inhale-1", true, SelectedRange{9.5, 10.5, 3}, 9)};
       },
       kBadSelection, ""},
      {"not finite", [](Review& r) { r.removal_intents = {ticked(1.2, 1.5, kNan)}; }, kBadSelection, ""},
      {"touching selections",
       [](Review& r) {
         // Given in reverse, the removals come back ordered by start. Sharing the edge at 2 s is
         // no overlap, and no empty piece is kept between them.
         r.removal_intents = {intent("inhale-1", true, SelectedRange{2, 3, 3}, 1),
                              intent("inhale-2", true, SelectedRange{1, 2, 3}, 1)};
       },
       "(1.0, 2.0)(2.0, 3.0)", "(0.0, 1.0)(3.0, 10.0)"},
      {"overlapping selections",
       [](Review& r) {
         // Either selection would be accepted alone; together they share 2 to 2.5 s.
         r.removal_intents = {intent("inhale-1", true, SelectedRange{1, 2.5, 3}, 1),
                              intent("inhale-2", true, SelectedRange{2, 3, 3}, 1)};
       },
       "selected sound ranges overlap; adjust the handles before saving", ""},
      {"edges on the same millisecond of two samples", meeting_at(1.66),
       "(3.9400000000000004, 4.300000000000001)(4.3, 4.92)", "(0.0, 3.9400000000000004)(4.92, 10.0)"},
      {"edges one millisecond into each other", meeting_at(1.661),
       "selected sound ranges overlap; adjust the handles before saving", ""},
      {"automatic ranges sorted with the selections",
       [](Review& r) {
         r.automatic_ranges = {{5, 6}};
         r.removal_intents = {ticked(1.2, 1.5, 3)};
       },
       "(1.2, 1.5)(5.0, 6.0)", "(0.0, 1.2)(1.5, 5.0)(6.0, 10.0)"},
      {"automatic range past the source",
       [](Review& r) {
         // Automatic ranges have no sample context, so they are held to the source's 0 to 10 s,
         // with a message of their own.
         r.automatic_ranges = {{9, 10.5}};
       },
       "invalid automatic range", ""},
      {"automatic range before 0",
       [](Review& r) {
         r.automatic_ranges = {{-0.5, 1}};
       },
       "invalid automatic range", ""},
      {"automatic range over the whole source",
       [](Review& r) {
         r.automatic_ranges = {{0, 10}};
       },
       "(0.0, 10.0)", "review would remove the entire source"},
      {"a host's removal without an intent counts",
       [&](Review& r) {
         // No intent gives boundaries for inhale-1, so the removal takes the candidate's own, 1 to
         // 1.4 s.
         r.agent_assessment = no_choices;
         r.events[0].decision = Decision::remove;
       },
       "(1.0, 1.4)", "(0.0, 1.0)(1.4, 10.0)"},
      {"a host's removal with an unticked intent does not",
       [&](Review& r) {
         r.agent_assessment = no_choices;
         r.events[0].decision = Decision::remove;
         // An unticked intent overrules the host's removal of the same event. The empty text
         // expected here is an accepted, empty list, because the assessment is still present.
         r.removal_intents = {intent("inhale-1", false, std::nullopt)};
       },
       "", "(0.0, 10.0)"},
      {"a removal decision without an assessment does not",
       [](Review& r) {
         // This decision is passed over for want of an assessment. What is removed is the ticked
         // selection, 3.7 to 3.9 s, and not the wider candidate of inhale-2, 3.6 to 4 s.
         r.events[0].decision = Decision::remove;
         r.removal_intents = {intent("inhale-2", true, SelectedRange{3.7, 3.9, 3}, 2)};
       },
       "(3.7, 3.9)", "(0.0, 3.7)(3.9, 10.0)"},
  };
  for (const auto& c : cases) {
    Review review = three_events();
    c.change(review);
    EXPECT_EQ(outcome(validate_review_selection(review)), c.removals) << c.what;
    if (!c.keep.empty()) {
      EXPECT_EQ(outcome(review_keep_ranges(review)), c.keep) << c.what;
    }
  }
}

// review_decision_keep_ranges() goes by the events' decisions and needs no assessment for them to
// count. It returns plain ranges with no way to fail, so a review that removes the whole source
// gives an empty list where review_keep_ranges() gives an error.
TEST(ReviewDecisionsTest, DecisionKeepRangesForToolResults) {
  const struct {
    const char* what;
    std::function<void(Review&)> change;
    std::string keep;
  } cases[] = {
      {"all pending", [](Review&) {}, "(0.0, 10.0)"},
      {"removals cut around their candidates",
       [](Review& r) {
         r.events[1].decision = Decision::remove;
         r.events[2].decision = Decision::remove;
       },
       "(0.0, 3.6)(4.0, 9.0)(9.4, 10.0)"},
      {"without automatic ranges nothing short is dropped",
       [](Review& r) {
         // Cutting from 0.01 s leaves a first piece of 0.01 s, which stays because the review has
         // no automatic ranges. The next case makes the same cut with one present.
         r.events[0].candidate = {0.01, 1.4, "a"};
         r.events[0].decision = Decision::remove;
       },
       "(0.0, 0.01)(1.4, 10.0)"},
      {"with automatic ranges short pieces go and removals join them",
       [](Review& r) {
         r.events[0].candidate = {0.01, 1.4, "a"};
         r.events[0].decision = Decision::remove;
         // Taking out 0.01 to 1.4 s and 6 to 7 s leaves 0 to 0.01, 1.4 to 6 and 7 to 10 s; the
         // first is then dropped as too short.
         r.automatic_ranges = {{6, 7}};
       },
       "(1.4, 6.0)(7.0, 10.0)"},
      {"an automatic range later than a removal is sorted before the pieces are cut",
       [](Review& r) {
         r.events[1].decision = Decision::remove;
         // Follows the removed 3.6 to 4 s, so the cuts run in order and leave three pieces, the
         // last of them 0.2 s long and still kept.
         r.automatic_ranges = {{9.6, 9.8}};
       },
       "(0.0, 3.6)(4.0, 9.6)(9.8, 10.0)"},
      {"nothing left is returned as it is",
       [](Review& r) {
         r.events = {Event{"inhale-1", {0, 10, "all"}, Decision::remove, "s.wav", 0}};
       },
       ""},
  };
  for (const auto& c : cases) {
    Review review = three_events();
    c.change(review);
    EXPECT_EQ(ranges_text(review_decision_keep_ranges(review)), c.keep) << c.what;
  }
}

}  // namespace
}  // namespace zuvo
