// The pure steps of the sound analysis and the host-model review over small inputs:
// the policy limits, region merging, presentation rows, triage, the automatic
// selection's attempts, the report reading and the presentation name.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/async.h"
#include "video/audio_review/automatic_selection.h"
#include "video/audio_review/host_model_review.h"
#include "video/audio_review/presentation_row.h"
#include "video/audio_review/presentation_rows.h"
#include "video/audio_review/review_regions.h"
#include "video/audio_review/review_triage.h"
#include "video/audio_review/sound_policy_check.h"

namespace zuvo {
namespace {

// An empty message means the policy is accepted. The rows pin both sides of each limit: one and
// four classes pass while none and five fail, and 4000 request bytes pass while 4001 fail. A
// request of whitespace alone counts as empty.
TEST(SoundPolicyCheckTest, RefusesWhatTheAnalysisCannotHonour) {
  using enum SoundClass;
  // The row with five classes also names breath twice, yet expects the message about the class
  // count. The count must therefore be checked before duplicates.
  const struct {
    std::vector<SoundClass> classes;
    std::string request;
    std::string message;
  } cases[] = {
      {{breath}, "remove breaths", ""},
      {{breath, cough, throat_clear, filler}, "all of them", ""},
      {{}, "anything", "request one or more sound classes; absent classes remain retained"},
      {{breath, cough, throat_clear, filler, breath}, "five", "request one or more sound classes; absent classes "
                                                             "remain retained"},
      {{filler}, " \t\n ", "record a nonempty user request (up to 4000 bytes)"},
      {{filler}, std::string(4000, 'a'), ""},
      {{filler}, std::string(4001, 'a'), "record a nonempty user request (up to 4000 bytes)"},
      {{filler, breath, filler}, "fillers", "duplicate sound class"},
  };
  for (const auto& c : cases) {
    const auto checked = check_sound_policy(SoundPolicy{c.request, SoundLanguage::en, c.classes});
    // Success is turned into an empty string, so one comparison covers both outcomes and a failure
    // prints the actual message.
    EXPECT_EQ(checked.ok() ? std::string() : checked.error().message(), c.message) << c.classes.size();
  }
}

// Renders regions as one string, so a table row can state bounds, order and evidence together.
// Cutting to four characters truncates and does not round: 1.5 becomes "1.500000" and then "1.50".
// Two decimals show only for values below 10.
std::string regions_text(const std::vector<Candidate>& regions) {
  std::string out;
  for (const auto& region : regions) {
    out += "[" + std::to_string(region.start_seconds).substr(0, 4) + "," +
           std::to_string(region.end_seconds).substr(0, 4) + " " + region.evidence + "]";
  }
  return out;
}

// Suggestions are taken in order of start and joined when they touch or overlap, so 1.0-1.5 and
// 1.5-2.0 become one region while a gap of 0.1 s keeps two apart. The length after merging decides
// the list: 3.0-5.0 is exactly 2 s and goes to review, while 1.6-4.0 is 2.4 s and is retained.
TEST(ReviewRegionsTest, MergesTouchingSuggestionsAndRetainsLongOnes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    // In the row with three overlapping suggestions, b ends at 0.8, inside a. The merged end has
    // to stay at the largest end so far, 1.0; falling back to 0.8 would split off c, which starts
    // at 0.9.
    std::vector<SoundSuggestion> suggestions;
    std::string review;
    std::string retained;
  } cases[] = {
      {{{"a", 1.0, 1.5}, {"b", 1.5, 2.0}}, "[1.00,2.00 a; b]", ""},
      {{{"b", 1.6, 4.0}, {"a", 1.0, 1.5}}, "[1.00,1.50 a]", "[1.60,4.00 b]"},
      {{{"exact", 3.0, 5.0}}, "[3.00,5.00 exact]", ""},
      {{{"a", 0.0, 1.0}, {"b", 0.5, 0.8}, {"c", 0.9, 2.4}}, "", "[0.00,2.40 a; b; c]"},
      // Equal starts keep their order (stable sort).
      {{{"first", 2.0, 2.2}, {"second", 2.0, 2.1}}, "[2.00,2.20 first; second]", ""},
      {{}, "", ""},
  };
  for (const auto& c : cases) {
    const auto regions = merge_review_regions(c.suggestions);
    ASSERT_TRUE(regions.ok()) << regions.error().message();
    EXPECT_EQ(regions_text(regions->review), c.review);
    EXPECT_EQ(regions_text(regions->retained_long), c.retained);
  }
  // One value for each way a region can be invalid: not a number, infinite, negative start, zero
  // length, and end before start. NaN needs its own row because ordered comparisons with it are
  // false, so a plain range test can let it through.
  for (const SoundSuggestion& bad : {SoundSuggestion{"n", nan, 1}, SoundSuggestion{"i", 0, inf},
                                    SoundSuggestion{"neg", -0.1, 1}, SoundSuggestion{"empty", 1, 1},
                                    SoundSuggestion{"back", 2, 1}}) {
    // A valid suggestion comes first, which shows that one bad entry fails the whole call and no
    // partial result is returned.
    const auto regions = merge_review_regions({{"fine", 0, 1}, bad});
    ASSERT_FALSE(regions.ok()) << bad.evidence;
    EXPECT_EQ(regions.error().message(), "invalid model region");
  }
}

// Builds an event whose evidence and sample path both come from the first three characters of its
// start, so 5.0 gives "evidence of 5.0" and a path ending in "r-5.0.wav". The tests can then tell
// which event a row was built from. The sample start is separate from the event's start, because a
// sample may begin earlier.
Event review_event(std::string id, double start, double end, double sample_start, Decision decision = Decision::pending) {
  return Event{std::move(id), Candidate{start, end, "evidence of " + std::to_string(start).substr(0, 3)}, decision,
               ".marlet/artifacts/r-" + std::to_string(start).substr(0, 3) + ".wav", sample_start};
}

TEST(PresentationRowsTest, SoundRowsCarryTheScoreAndTheSampleLength) {
  const std::vector<Event> events = {review_event("inhale-1", 1.0, 1.4, 0.0), review_event("inhale-2", 5.0, 7.0, 4.25),
                                     review_event("inhale-3", 8.6, 8.9, 7.0)};
  // The first event spans 1.0-1.4 and overlaps both "um" and "uh,". The expected label shows
  // 45.6%, which is the lower of the two scores, 0.4561.
  TranscriptWord um{"w000002", "um", "um", 1.1, 1.3, 0.812};
  TranscriptWord uh{"w000003", "uh,", "uh", 1.3, 1.6, 0.4561};
  // This word lies inside the second event but has no score, so that row falls back to the general
  // label without a percentage.
  TranscriptWord unscored{"w000004", "er", "er", 5.5, 5.6, std::nullopt};
  // Ends at 1.0, exactly where the first event starts. Touching is not overlapping: if it counted,
  // its score of 0.1 would be the lowest and change the label.
  TranscriptWord touching{"w000005", "ah", "ah", 0.5, 1.0, 0.1};
  const Json rows = build_sound_rows(events, std::vector{um, uh, unscored, touching}, 9.0);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["label"], "Possible filler \xC2\xB7 Whisper token score 45.6%");
  EXPECT_EQ(rows[1]["label"], "Possible requested sound");
  // The first event's end plus 0.75 s gives only 2.15 s from the sample's start, so the sample
  // keeps its basic length of 3 s.
  EXPECT_EQ(rows[0]["duration_seconds"], 3.0);
  // A long event's sample reaches 0.75 s past its end: 7.75 - 4.25.
  EXPECT_EQ(rows[1]["duration_seconds"], 3.5);
  // Capped by the analysis duration: 9.0 - 7.0.
  EXPECT_EQ(rows[2]["duration_seconds"], 2.0);
  EXPECT_EQ(rows[1]["note"], "evidence of 5.0" + std::string(kSoundRowNoteSuffix));
  // The row's source start is the sample's start, 4.25, and not the event's start, 5.0.
  EXPECT_EQ(rows[1]["source_start_seconds"], 4.25);
  EXPECT_TRUE(rows[1]["locator_seconds"].is_null());
  EXPECT_EQ(rows[2]["id"], "inhale-3");
  EXPECT_EQ(rows[2]["event_id"], "inhale-3");
  EXPECT_EQ(rows[2]["sample_path"], events[2].sample_path);
  // Exactly the keys of a Row: the review page's reader takes every row back.
  for (const auto& row : rows) {
    const auto read = read_record<Row>(row);
    ASSERT_TRUE(read.ok()) << read.error().message();
  }
}

// Rows for events the host left undecided carry the host's rationale as their note, where the
// analysis rows carry the acoustic evidence. Their label is the plain event id.
TEST(PresentationRowsTest, PendingRowsShowTheHostsRationale) {
  const std::vector<Event> events = {review_event("inhale-1", 1.0, 1.4, 0.0, Decision::remove),
                                     review_event("inhale-2", 5.0, 5.3, 4.0),
                                     review_event("inhale-3", 8.6, 8.9, 7.5, Decision::keep),
                                     review_event("inhale-4", 9.2, 9.4, 8.0)};
  // Drops the removed and the kept event and leaves the two pending ones in their original order,
  // which the row indexes below depend on.
  const std::vector<Event> pending = pending_events(events);
  ASSERT_EQ(pending.size(), 2u);
  AgentAssessment assessment{"m", "u",
                             {{"inhale-2", Decision::pending, std::nullopt, "breath or hiss?", {"a.wav"}},
                              {"inhale-4", Decision::pending, std::nullopt, "overlaps a word", {"a.wav"}}}};
  const Json rows = pending_presentation_rows(pending, 10.0, assessment);
  ASSERT_EQ(rows.size(), 2u);
  // Compares the whole object, so an added, missing or renamed key fails here as well as a wrong
  // value.
  EXPECT_EQ(rows[0], (Json{{"id", "inhale-2"}, {"event_id", "inhale-2"}, {"label", "inhale-2"},
                           {"sample_path", events[1].sample_path}, {"source_start_seconds", 4.0},
                           {"duration_seconds", 3.0}, {"locator_seconds", nullptr}, {"note", "breath or hiss?"}}));
  // The sample starts at 8.0 and would run 3 s to 11.0, but the analysis ends at 10.0, which
  // leaves 2 s.
  EXPECT_EQ(rows[1]["duration_seconds"], 2.0);
  EXPECT_EQ(rows[1]["note"], "overlaps a word");
  for (const auto& row : rows) EXPECT_TRUE(read_record<Row>(row).ok());
  EXPECT_EQ(presentation_value("abc", rows), (Json{{"source_sha256", "abc"}, {"rows", rows}}));
}

// Two routes lead to the same open arguments. The analysis hands off every event with fixed texts,
// while the host passes on its own choices and the events it left pending.
TEST(ReviewTriageTest, AnalysisAndHostHandOffs) {
  const std::vector<Event> events = {review_event("inhale-1", 1.0, 1.4, 0.0), review_event("inhale-2", 5.0, 5.3, 4.0)};
  const OpenArgs analysis = analysis_open_arguments("r.json", "p.json", "remove breaths", events);
  const Json value = hand_off_value(analysis);
  // The key has to be absent altogether; a null value would still count as contained.
  EXPECT_FALSE(value.contains("auto_render"));
  EXPECT_EQ(value["trigger"], (Json{{"kind", "uncertain_cleanup"}, {"cleanup_request", "remove breaths"},
                                    {"event_ids", {"inhale-1", "inhale-2"}}, {"uncertainty", kAnalysisUncertainty}}));
  ASSERT_EQ(value["triage"].size(), 2u);
  EXPECT_EQ(value["triage"][1], (Json{{"event_id", "inhale-2"}, {"disposition", "needs_human_review"},
                                      {"acoustic_evidence", "evidence of 5.0"},
                                      {"rationale", kAnalysisTriageRationale}}));
  // What the host is handed reads back as the open tool's arguments.
  EXPECT_TRUE(parse_open_args(value).ok());

  // One choice for each decision. Only the removal carries a range; the other two pass no range.
  const std::vector<AgentChoice> choices = {{"inhale-1", Decision::remove, ClipRange{1.0, 1.3}, "clear breath", {"x"}},
                                            {"inhale-2", Decision::pending, std::nullopt, "unclear", {"x"}},
                                            {"inhale-3", Decision::keep, std::nullopt, "a word", {"x"}}};
  const auto triage = build_event_dispositions(choices);
  ASSERT_EQ(triage.size(), 3u);
  // Remove and keep are both final decisions and count as resolved. Only pending asks for a human.
  EXPECT_EQ(triage[0].disposition, TriageDisposition::resolved);
  EXPECT_EQ(triage[1].disposition, TriageDisposition::needs_human_review);
  EXPECT_EQ(triage[2].disposition, TriageDisposition::resolved);
  // A host choice has a single explanation, so it fills both the evidence and the rationale. In
  // the analysis triage above these are two different texts.
  EXPECT_EQ(triage[1].acoustic_evidence, "unclear");
  EXPECT_EQ(triage[1].rationale, "unclear");
  // All three choices are passed but only the pending event, and the trigger names that event
  // alone. Resolved choices must not turn up among the uncertain ids.
  const OpenArgs host = host_open_arguments("r2.json", "p2.json", "tidy", std::vector{events[1]}, choices);
  EXPECT_EQ(std::get<UncertainCleanupTrigger>(host.trigger.value).event_ids, std::vector<std::string>{"inhale-2"});
  EXPECT_EQ(std::get<UncertainCleanupTrigger>(host.trigger.value).uncertainty, kHostUncertainty);
}

// Stands in for a real render and check. It reduces the removals to their start times and passes
// only when that exact list, in that order, is among the passing ones. A failed check is still a
// successful result with its flag false, not an error. The parameters are taken by value so that
// the coroutine's frame owns them for as long as the task lives.
Task<Result<AutomaticBoundaryOutcome>> scripted_attempt(std::shared_ptr<std::vector<std::string>> log,
                                                        std::vector<std::vector<double>> passing,
                                                        std::string prefix, std::vector<ClipRange> removals) {
  std::vector<double> starts;
  for (const auto& range : removals) starts.push_back(range.start_seconds);
  // Logged before the verdict, so the log holds failed attempts too, in the order they ran.
  log->push_back(prefix);
  const bool passed = std::ranges::find(passing, starts) != passing.end();
  co_return AutomaticBoundaryOutcome{passed, Json{{"status", passed ? "passed" : "failed"}, {"prefix", prefix}}};
}

// All ranges are tried together first. If that fails, each range is tried in turn along with those
// already accepted. With only 2.0 passing, the attempts are [1,2,3], [1], [2] and [2,3], so just
// 2.0 is accepted. A single range is not tried twice, since its own attempt would repeat the first
// one.
TEST(AutomaticSelectionTest, TriesAllThenEachRangeWithTheAccepted) {
  const std::vector<ClipRange> three = {{3.0, 3.2}, {1.0, 1.2}, {2.0, 2.2}};
  const struct {
    std::vector<ClipRange> candidates;
    std::vector<std::vector<double>> passing;
    std::string status;
    std::vector<std::string> prefixes;
    std::vector<double> accepted;
  } cases[] = {
      {{}, {}, "not_attempted", {}, {}},
      {three, {{1.0, 2.0, 3.0}}, "passed", {"s-partition-0"}, {1.0, 2.0, 3.0}},
      // Only the second range passes alone: partition-3 tries it with the third.
      {three, {{2.0}}, "partial_pass", {"s-partition-0", "s-partition-1", "s-partition-2", "s-partition-3"}, {2.0}},
      {{{1.0, 1.2}}, {}, "needs_review", {"s-partition-0"}, {}},
      {three, {}, "needs_review", {"s-partition-0", "s-partition-1", "s-partition-2", "s-partition-3"}, {}},
  };
  for (const auto& c : cases) {
    auto log = std::make_shared<std::vector<std::string>>();
    // Captures the passing list by value and the log by shared pointer, so each attempt writes to
    // the log that the test reads afterwards.
    AutomaticAttempt attempt = [log, passing = c.passing](std::string prefix, std::vector<ClipRange> removals) {
      return scripted_attempt(log, passing, std::move(prefix), std::move(removals));
    };
    std::vector<ClipRange> sorted = c.candidates;
    // The scripted attempt compares start times in order, and the shared input is deliberately
    // unsorted. Without this sort the list would be 3, 1, 2 and match no entry of three starts.
    std::ranges::sort(sorted, {}, &ClipRange::start_seconds);
    Runtime runtime{1};
    const auto selection = runtime.block_on(select_automatic_ranges(sorted, "s", attempt));
    ASSERT_TRUE(selection.ok()) << selection.error().message();
    EXPECT_EQ(selection->result["status"], c.status);
    EXPECT_EQ(*log, c.prefixes);
    std::vector<double> accepted;
    for (const auto& range : selection->accepted) accepted.push_back(range.start_seconds);
    EXPECT_EQ(accepted, c.accepted) << c.status;
    if (c.status != "not_attempted") {
      EXPECT_EQ(selection->result["attempts"].size(), c.prefixes.size());
    }
    // The result names the last attempt that passed, not the last one that ran, which was
    // partition-3.
    if (c.status == "partial_pass") {
      EXPECT_EQ(selection->result["prefix"], "s-partition-2");
    }
  }

  // Only ranges over exactly one suggestion are candidates; an accepted range's suggestion leaves.
  const std::vector<SoundSuggestion> suggestions = {{"um", 1.0, 1.2}, {"a", 2.0, 2.1}, {"b", 2.1, 2.3}, {"uh", 3.0, 3.2}};
  // The range 2.0-2.2 covers parts of both "a" and "b", so it is ambiguous and dropped. The other
  // two come back in ascending order although they were passed in descending order.
  const auto candidates = automatic_candidate_ranges(std::vector<ClipRange>{{3.0, 3.2}, {2.0, 2.2}, {1.0, 1.2}},
                                                     suggestions);
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[0].start_seconds, 1.0);
  EXPECT_EQ(candidates[1].start_seconds, 3.0);
  // Only "uh" lies under the accepted range, so "um", "a" and "b" stay in their order.
  const auto left = without_accepted_ranges(suggestions, std::vector<ClipRange>{{3.0, 3.2}});
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(left.back().evidence, "b");
}

// The checks run in sequence: a known algorithm, then a finished status, then readable open
// arguments. A report that fails several of them gets the message of the first.
TEST(AnalysisReportTest, ReadsOnlyFinishedAnalyses) {
  // Minimal valid open arguments, spliced into the rows that should read as ready.
  const std::string open = R"({"review_path": "r.json", "presentation_path": "p.json", "triage": [],
                               "trigger": {"kind": "explicit_manual", "user_request": "u"}})";
  const struct {
    std::string report;
    std::string outcome;
  } cases[] = {
      {R"({"algorithm": "local-audio-review-v3", "result": {"status": "no_review_candidates", "x": 1}})", "unchanged"},
      {R"({"algorithm": "cleanup-residual-v1", "source_sha256": "abc", "result": {"status": "review_ready",
           "open_arguments": )" + open + "}}",
       "ready r.json abc"},
      {R"({"algorithm": "local-audio-review-v1", "result": {"status": "review_ready", "open_arguments": )" + open +
           "}}",
       "ready r.json -"},
      {R"({"algorithm": "local-audio-review-v4", "result": {"status": "no_review_candidates"}})",
       "not a local audio analysis report"},
      {R"({"result": {"status": "no_review_candidates"}})", "not a local audio analysis report"},
      {R"([1])", "not a local audio analysis report"},
      {R"({"algorithm": "local-audio-review-v2"})", "analysis is not ready"},
      {R"({"algorithm": "local-audio-review-v2", "result": {"status": 3}})", "analysis is not ready"},
      {R"({"algorithm": "local-audio-review-v2", "result": {"status": "running"}})", "analysis is not ready"},
      {R"({"algorithm": "local-audio-review-v2", "result": {"status": "review_ready"}})",
       "missing field `review_path`"},
      {R"({"algorithm": "local-audio-review-v2", "result": {"status": "review_ready", "open_arguments":
           {"review_path": "r.json"}}})",
       "missing field `presentation_path`"},
  };
  for (const auto& c : cases) {
    const auto reading = read_analysis_report(Json::parse(c.report));
    std::string outcome;
    if (!reading.ok()) {
      outcome = reading.error().message();
    } else if (reading->unchanged_result) {
      outcome = "unchanged";
      // The result object is handed back whole, including the extra key "x" that the reader does
      // not use.
      EXPECT_EQ(*reading->unchanged_result, Json::parse(c.report)["result"]);
    } else {
      // The source digest is optional; a report without one shows "-" here.
      outcome = "ready " + reading->open_arguments->review_path + " " + reading->source_sha256.value_or("-");
    }
    EXPECT_EQ(outcome, c.outcome) << c.report;
  }
}

// The suffix is removed repeatedly, but only from the end and only in lower case. "a.json.b" keeps
// its inner ".json".
TEST(AnalysisReportTest, PresentationNamesLoseEveryJsonSuffix) {
  EXPECT_EQ(strip_json_suffix("x.json.json"), "x");
  EXPECT_EQ(strip_json_suffix("x.json"), "x");
  EXPECT_EQ(strip_json_suffix("x"), "x");
  EXPECT_EQ(strip_json_suffix("x.JSON"), "x.JSON");
  EXPECT_EQ(strip_json_suffix("a.json.b"), "a.json.b");
}

}  // namespace
}  // namespace zuvo
