// The cleanup plan on small hand-made transcripts and silences.
#include "video/cleanup_workflow/cleanup_plan.h"

#include <gtest/gtest.h>

#include "video/ffmpeg/ffmpeg_numbers.h"

namespace zuvo {
namespace {

// The normalized form is the lower-cased text, so "UM" can match the filler key "um". It is copied
// before the text is moved away, and the cast to unsigned char is needed because tolower is
// undefined for negative values.
TranscriptWord word(std::string text, double start, double end, std::optional<double> confidence = 0.9) {
  TranscriptWord out;
  out.normalized = text;
  for (auto& c : out.normalized) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  out.text = std::move(text);
  out.start_seconds = start;
  out.end_seconds = end;
  out.confidence = confidence;
  return out;
}

// Derives the duration from the two ends, so the three fields cannot disagree.
SilenceInterval silence(double start, double end) { return {start, end, end - start}; }

std::string span_text(double start, double end) { return ffmpeg_seconds(start) + "-" + ffmpeg_seconds(end); }

// "kind start-end [text]" per event, with six decimals, joined by "; ".
std::string events_text(const std::vector<CleanupEvent>& events) {
  std::string out;
  for (const auto& event : events) {
    if (!out.empty()) out += "; ";
    out += std::string(enum_word(event.kind)) + " " + span_text(event.start_seconds, event.end_seconds);
    if (event.text) out += " " + *event.text;
  }
  return out;
}

// Adds to the events_text form whether the policy chose the event, so one string shows both what
// was found and what will be cut.
std::string detected_text(const std::vector<DetectedEvent>& events) {
  std::string out;
  for (const auto& detected : events) {
    if (!out.empty()) out += "; ";
    out += events_text({detected.event}) + (detected.selected_for_removal ? " selected" : " kept");
  }
  return out;
}

std::string kept_text(const std::vector<ClipRange>& ranges) {
  std::string out;
  for (const auto& range : ranges) {
    if (!out.empty()) out += "; ";
    out += span_text(range.start_seconds, range.end_seconds);
  }
  return out;
}

// The expected numbers below rest on these defaults: a 0.12 s crossfade is the shortest cut, and
// 0.3 s of a long silence stays. Words, silences and policy are left for the test to fill in.
CleanupPlanInput base_input(double duration) {
  CleanupPlanInput input;
  input.duration_seconds = duration;
  input.crossfade_seconds = 0.12;
  input.retained_silence_seconds = 0.3;
  input.filler_keys = {"um", "uh"};
  input.filler_analysis = FillerNotRequested{};
  return input;
}

// The switches are, in order, fillers, non-speech sounds, false starts and long silences. The
// shorter lists in the tests below use the same order.
constexpr CleanupPolicy kEverything{true, true, true, true};

TEST(CleanupPlanTest, CrossfadeWidening) {
  const struct {
    double start, end, duration;
    std::string expected;
  } cases[] = {
      {1.0, 1.05, 10, "0.965000-1.085000"},  // centred on the word
      {0.01, 0.06, 10, "0.000000-0.120000"},  // pinned to the start
      {9.97, 9.99, 10, "9.880000-10.000000"},  // pinned to the end
      {2.0, 3.0, 10, "2.000000-3.000000"},     // long enough already
      {-0.5, 0.5, 0.4, "0.000000-0.400000"},   // clamped into the media
      {0.0, 0.01, 0.05, "0.000000-0.050000"},  // media shorter than the crossfade
  };
  for (const auto& c : cases) {
    // A span shorter than the crossfade grows around its middle: 1.0 to 1.05 has its centre at
    // 1.025, and 0.06 s on each side gives 0.965 to 1.085. Where that would leave the media the
    // range is shifted, not shortened: 9.97 to 9.99 would reach 10.04, so it becomes 9.88 to 10.
    const ClipRange range = crossfade_widening(c.start, c.end, 0.12, c.duration);
    EXPECT_EQ(span_text(range.start_seconds, range.end_seconds), c.expected) << c.start << "-" << c.end;
  }
}

TEST(CleanupPlanTest, FillersBecomeWidenedRemovals) {
  auto input = base_input(4);
  input.words = {word("um", 0.01, 0.06), word("So", 0.5, 0.8), word("UM", 1.0, 1.05), word("well", 1.3, 1.6)};
  input.policy = kEverything;
  const CleanupPlan plan = build_cleanup_plan(input);
  EXPECT_EQ(events_text(plan.removals), "filler 0.000000-0.120000 um; filler 0.965000-1.085000 UM");
  EXPECT_EQ(plan.filler_removal_count, 2u);
  // The kept ranges are what the removals leave over. The first removal begins at 0, so no empty
  // piece appears before it.
  EXPECT_EQ(kept_text(plan.kept_ranges), "0.120000-0.965000; 1.085000-4.000000");
  EXPECT_FALSE(plan.needs_review);

  // With the switch off the fillers are still detected and reported, but nothing is cut and the
  // whole clip is kept.
  input.policy.remove_fillers = false;
  const CleanupPlan kept = build_cleanup_plan(input);
  EXPECT_TRUE(kept.removals.empty());
  EXPECT_EQ(detected_text(kept.detected_events),
            "filler 0.000000-0.120000 um kept; filler 0.965000-1.085000 UM kept");
  EXPECT_EQ(kept.filler_removal_count, 0u);
  EXPECT_EQ(kept_text(kept.kept_ranges), "0.000000-4.000000");
  EXPECT_TRUE(kept.checks[0].passed);
}

// An island is the sound between two long silences. The cough lies at 2.0 to 2.4 and its cut
// reaches 0.15 s into the silence on each side, giving 1.85 to 2.55. The longest island accepted
// here is 1.2 s. A word ending at 1.89, 0.11 s before the island, is close enough to rule it out.
TEST(CleanupPlanTest, IslandsBetweenLongPausesAreNonSpeechSounds) {
  const struct {
    const char* what;
    std::vector<SilenceInterval> silences;
    std::vector<TranscriptWord> words;
    std::string expected;
  } cases[] = {
      {"a 0.4 s cough", {silence(1.0, 2.0), silence(2.4, 3.4)}, {word("hi", 0.2, 0.6), word("there", 3.6, 4)},
       "non_speech_event 1.850000-2.550000"},
      {"an island of 1.2 s", {silence(0.0, 0.5), silence(1.7, 3.0)}, {}, "non_speech_event 0.350000-1.850000"},
      {"an island of 1.21 s", {silence(0.0, 0.5), silence(1.71, 3.0)}, {}, ""},
      {"a word within 0.12 s", {silence(1.0, 2.0), silence(2.4, 3.4)}, {word("hi", 0.2, 1.89)}, ""},
      {"one long silence", {silence(1.0, 2.0)}, {}, ""},
  };
  for (const auto& c : cases) {
    auto input = base_input(6);
    input.long_silences = c.silences;
    input.words = c.words;
    input.policy = {false, true, false, false};
    EXPECT_EQ(events_text(build_cleanup_plan(input).removals), c.expected) << c.what;
  }
}

TEST(CleanupPlanTest, SoundsInsideAStretchedWord) {
  auto input = base_input(6);
  // One 3.2 s word over its own sound and two short bursts after it.
  input.words = {word("well", 0.5, 3.7), word("yes", 3.83, 4.2)};
  // The silences split the long word into sounds at 0.5 to 2.5, 2.7 to 3.0 and 3.3 to 3.7. The
  // first is the main one. The cut runs from its end at 2.5 to 0.15 s past the last burst, 3.85,
  // which is 0.02 s into "yes".
  input.short_silences = {silence(0, 0.5), silence(2.5, 2.7), silence(3.0, 3.3), silence(3.7, 3.83),
                          silence(4.2, 6)};
  input.policy = {false, true, false, false};
  const CleanupPlan plan = build_cleanup_plan(input);
  // Both bursts start after the word's main sound: cut from its end, merged into one.
  EXPECT_EQ(events_text(plan.removals), "non_speech_event 2.500000-3.850000");
  // The confident "yes" next to it is crossed by the cut's end.
  ASSERT_EQ(plan.checks.size(), 3u);
  // The checks are read by position: 0 is coverage of the selected events, 1 the protected words,
  // 2 the fillers.
  EXPECT_EQ(plan.checks[1].kind, CleanupCheckKind::protected_word_boundaries);
  EXPECT_EQ(plan.checks[1].details,
            std::vector<std::string>{"planned NonSpeechEvent boundary 2.500000-3.850000 crosses protected word "
                                     "'yes' 3.830000-4.200000"});
  EXPECT_TRUE(plan.needs_review);

  // A word under 3 s is never searched for sounds.
  input.words[0].end_seconds = 3.4;
  // The word now lasts 2.9 s, just under the limit.
  EXPECT_TRUE(build_cleanup_plan(input).removals.empty());
}

// I think [cough] I think we should.
CleanupPlanInput false_start_input() {
  auto input = base_input(5);
  input.words = {word("I", 0.5, 0.8),   word("think", 0.8, 1.1), word("I", 3.5, 3.8),
                 word("think", 3.8, 4.1), word("we", 4.1, 4.4),    word("should", 4.4, 4.7)};
  input.long_silences = {silence(1.1, 2.1), silence(2.5, 3.5)};
  input.short_silences = {silence(0, 0.5), silence(1.1, 2.1), silence(2.5, 3.5), silence(4.7, 5)};
  return input;
}

// The false start runs from 0.15 s before the first "I" to 0.3 s before the repeated one, 0.35 to
// 3.2. Its own switch is not enough: with the sound switch off it is detected but kept. Without
// long silences there is no interrupting sound, and the repeated words alone are not reported.
TEST(CleanupPlanTest, FalseStartInterruptedBySound) {
  const struct {
    const char* what;
    CleanupPolicy policy;
    bool with_cough;
    std::string detected;
    std::uint64_t count;
  } cases[] = {
      {"removed", {false, true, true, false}, true,
       "false_start 0.350000-3.200000 I think selected; silence 1.250000-1.950000 kept; "
       "non_speech_event 1.950000-2.650000 selected; silence 2.650000-3.350000 kept", 1},
      {"without the sound switch", {false, false, true, false}, true,
       "false_start 0.350000-3.200000 I think kept; silence 1.250000-1.950000 kept; "
       "non_speech_event 1.950000-2.650000 kept; silence 2.650000-3.350000 kept", 0},
      {"no interrupting sound", {false, true, true, false}, false, "", 0},
  };
  for (const auto& c : cases) {
    auto input = false_start_input();
    // The silence switch is off throughout, so the shortened silences are listed as kept. Their
    // ranges meet the sound's range exactly, at 1.95 and 2.65.
    input.policy = c.policy;
    if (!c.with_cough) input.long_silences.clear();
    const CleanupPlan plan = build_cleanup_plan(input);
    EXPECT_EQ(detected_text(plan.detected_events), c.detected) << c.what;
    EXPECT_EQ(plan.false_start_removal_count, c.count) << c.what;
  }
}

TEST(CleanupPlanTest, LongSilencesKeepBreathingRoom) {
  auto input = base_input(5);
  input.long_silences = {silence(1.0, 1.8), silence(3.0, 3.25)};
  input.policy = {false, false, false, true};
  const CleanupPlan plan = build_cleanup_plan(input);
  // 0.8 s shortened by 0.5 s; the 0.25 s pause is below Rt and stays.
  EXPECT_EQ(events_text(plan.removals), "silence 1.150000-1.650000");
  // The cut is taken from the middle: 0.15 s stays at each end of 1.0 to 1.8, which makes up the
  // retained 0.3 s.
  EXPECT_EQ(plan.shortened_silence_count, 1u);
  EXPECT_EQ(kept_text(plan.kept_ranges), "0.000000-1.150000; 1.650000-5.000000");
}

TEST(CleanupPlanTest, MergeAndKeptRanges) {
  auto input = base_input(5);
  // The filler's widened range ends exactly where the silence's starts.
  input.retained_silence_seconds = 0.5;
  input.words = {word("um", 1.0, 1.25)};
  // With 0.5 s retained, 1.0 to 2.0 is cut from 1.25 to 1.75. These values are exact in binary, so
  // the ranges touch with no rounding gap. They must merge, or an empty kept piece would appear at
  // 1.25.
  input.long_silences = {silence(1.0, 2.0)};
  input.policy = kEverything;
  const CleanupPlan plan = build_cleanup_plan(input);
  EXPECT_EQ(events_text(plan.removals), "filler 1.000000-1.250000 um; silence 1.250000-1.750000");
  EXPECT_EQ(kept_text(plan.merged_ranges), "1.000000-1.750000");
  EXPECT_EQ(kept_text(plan.kept_ranges), "0.000000-1.000000; 1.750000-5.000000");
  EXPECT_TRUE(plan.checks[0].passed);

  // With nothing to remove the whole clip is one kept range, and an analysis that was not
  // requested does not call for review.
  const CleanupPlan nothing = build_cleanup_plan(base_input(5));
  EXPECT_EQ(kept_text(nothing.kept_ranges), "0.000000-5.000000");
  EXPECT_EQ(nothing.checks[0].kind, CleanupCheckKind::selected_events_covered);
  EXPECT_TRUE(nothing.checks[0].passed);
  EXPECT_FALSE(nothing.needs_review);
}

TEST(CleanupPlanTest, FillerAnalysisCheck) {
  FillerDetection detection;
  detection.candidates = {FillerCandidate{"w000001", "uh", 1.0, 1.05, 0.5}};
  const FillerAnalysis completed = FillerAnalysisCompleted{"artifacts/x-filler-analysis.json", detection};

  // The tool: an unsupported language stops the plan for review.
  auto input = base_input(5);
  input.policy = kEverything;
  input.filler_analysis = FillerUnsupportedLanguage{"auto"};
  CleanupPlan plan = build_cleanup_plan(input);
  EXPECT_EQ(plan.checks[2].kind, CleanupCheckKind::filler_candidates_reviewed);
  EXPECT_FALSE(plan.checks[2].passed);
  EXPECT_TRUE(plan.needs_review);

  // The workflow: a candidate over a silence removal defers it, intact.
  input.filler_analysis = completed;
  input.defer_uncertain_fillers = true;
  // Shortening this silence would cut 0.65 to 1.85, right over the candidate at 1.0 to 1.05. The
  // silence is therefore detected but kept, and not counted as shortened.
  input.long_silences = {silence(0.5, 2.0)};
  plan = build_cleanup_plan(input);
  EXPECT_TRUE(plan.removals.empty());
  EXPECT_EQ(detected_text(plan.detected_events), "silence 0.650000-1.850000 kept");
  EXPECT_EQ(plan.shortened_silence_count, 0u);
  EXPECT_EQ(plan.checks[2].kind, CleanupCheckKind::filler_candidates_deferred_intact);
  // A passed check can carry details too; here they report how many candidates were put off.
  EXPECT_EQ(plan.checks[2].details,
            std::vector<std::string>{
                "1 uncertain filler candidates deferred intact to residual review; no human approval inferred"});
  EXPECT_TRUE(plan.checks[2].passed);
  EXPECT_FALSE(plan.needs_review);

  // A candidate that a kept piece does not hold whole fails the check.
  std::get<FillerAnalysisCompleted>(input.filler_analysis).detection.candidates[0].start_seconds = -1.0;
  // The candidate now starts at -1, and no kept piece begins before 0.
  EXPECT_FALSE(build_cleanup_plan(input).checks[2].passed);
}

}  // namespace
}  // namespace zuvo
