/*
 * Turns a transcript, two silence lists and a policy into the cuts of a speech cleanup.
 * build_cleanup_plan first finds fillers, then stray sounds, then false starts, which need the
 * stray sounds as evidence of an interruption, and then over-long silences. Events of the enabled
 * kinds become removals; those that touch an uncertain filler candidate may be withdrawn again.
 * What is left is counted, sorted by start and merged, and the kept ranges are the complement of
 * the merged ranges. Three checks then compare the finished plan with its inputs, and one failure
 * is enough to ask for a review.
 */
#include "video/cleanup_workflow/cleanup_plan.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

#include "base/total_order.h"
#include "video/audio_review/range_gaps.h"
#include "video/ffmpeg/ffmpeg_numbers.h"

namespace zuvo {
namespace {

// Longest sound that may be cut as a stray noise. restart_point reads the same limit from the
// other side: a segment must be longer than this to count as resumed speech.
constexpr double kIslandLimitSeconds = 1.2;
constexpr double kSpeechPadSeconds = 0.12;
// A word of at least this length is taken as stretched over other sounds. It lies above
// kProtectedMaxSeconds, so a word searched for hidden sounds is never a protected word.
constexpr double kLongWordSeconds = 3.0;
constexpr double kMinSoundSeconds = 0.08;
constexpr double kProtectedConfidence = 0.8;
constexpr double kProtectedMaxSeconds = 1.8;
constexpr double kRestartReachSeconds = 1.8;
// One millisecond of slack for comparing times that reached the same point by different
// arithmetic.
constexpr double kCoverTolerance = 0.001;
// This is 2 to the power of -52, and the comparison is strict. Two times of 1 s or more pass only
// when they are equal, so this drops duplicates and does not join near neighbours.
constexpr double kSameEventEpsilon = 0x1p-52;

// The clip's limits, shared by the planners. The duration must not be negative, because std::clamp
// is undefined when its lower bound exceeds its upper one.
struct PlanFrame {
  double duration;
  double crossfade;
  double retained;
  double clamp(double t) const { return std::clamp(t, 0.0, duration); }
  ClipRange widen(double start, double end) const { return crossfade_widening(start, end, crossfade, duration); }
};

double word_length(const TranscriptWord& word) { return word.end_seconds - word.start_seconds; }

// Both comparisons are strict, so spans that merely touch do not overlap: 1.0-2.0 and 2.0-3.0 give
// false.
bool spans_overlap(double a_start, double a_end, double b_start, double b_end) {
  return a_end > b_start && a_start < b_end;
}

CleanupEvent event_over(CleanupEventKind kind, const ClipRange& range, std::optional<std::string> text = {}) {
  return make_cleanup_event(kind, std::move(text), range.start_seconds, range.end_seconds);
}

// Matches on the normalized form but keeps the spoken text for the event. The range is widened
// because a filler can be shorter than the crossfade that has to join the audio around its cut.
std::vector<CleanupEvent> plan_fillers(const CleanupPlanInput& input, const PlanFrame& frame) {
  std::vector<CleanupEvent> events;
  for (const auto& word : input.words) {
    if (!input.filler_keys.contains(word.normalized)) continue;
    events.push_back(
        event_over(CleanupEventKind::filler, frame.widen(word.start_seconds, word.end_seconds), word.text));
  }
  return events;
}

// Tells whether speech lies within 0.12 s of a sound; a sound at 10.0-10.5 is tested as
// 9.88-10.62. Without an exception every word counts, however long. With one, that word is skipped
// and so are the other words over 1.8 s, whose stretched times would otherwise veto sounds that
// are not speech.
bool word_overlaps_padded(std::span<const TranscriptWord> words, double start, double end, const PlanFrame& frame,
                          std::optional<std::size_t> except = {}) {
  const double padded_start = frame.clamp(start - kSpeechPadSeconds);
  const double padded_end = frame.clamp(end + kSpeechPadSeconds);
  for (std::size_t j = 0; j < words.size(); ++j) {
    if (except && *except == j) continue;
    if (except && word_length(words[j]) > kProtectedMaxSeconds) continue;
    if (spans_overlap(words[j].start_seconds, words[j].end_seconds, padded_start, padded_end)) return true;
  }
  return false;
}

// Short sounds standing alone between two long pauses.
std::vector<CleanupEvent> plan_islands(const CleanupPlanInput& input, const PlanFrame& frame) {
  std::vector<CleanupEvent> events;
  const auto& silences = input.long_silences;
  // Pairs each long silence with the one before it, so the list must be in time order. A sound
  // before the first silence or after the last one has no pair and is not considered.
  for (std::size_t i = 1; i < silences.size(); ++i) {
    const double start = silences[i - 1].end_seconds;
    const double end = silences[i].start_seconds;
    const double length = end - start;
    // Written as a negated range test so that a NaN length is skipped too, along with silences
    // that touch or overlap.
    if (!(length > 0 && length <= kIslandLimitSeconds)) continue;
    if (word_overlaps_padded(input.words, start, end, frame)) continue;
    // Reaching half the retained silence into both pauses makes the event meet the cuts of
    // plan_silences exactly. With 0.3 s retained, silences 5.0-8.0 and 8.6-10.0 give silence cuts
    // 5.15-7.85 and 8.75-9.85, and the sound between them gives 7.85-8.75. When both kinds are
    // enabled, merge_removals joins the three into 5.15-9.85.
    const double half = frame.retained / 2;
    events.push_back(event_over(CleanupEventKind::non_speech_event,
                                frame.widen(frame.clamp(start - half), frame.clamp(end + half))));
  }
  return events;
}

bool same_event_range(const CleanupEvent& a, const CleanupEvent& b) {
  return std::abs(a.start_seconds - b.start_seconds) < kSameEventEpsilon &&
         std::abs(a.end_seconds - b.end_seconds) < kSameEventEpsilon;
}

// A stable sort, so events with equal starts keep the order in which they were added.
void sort_events_by_start(std::vector<CleanupEvent>& events) {
  std::ranges::stable_sort(events, TotalOrderLess{}, &CleanupEvent::start_seconds);
}

// Sounds the transcriber folded into a word it stretched over them.
std::vector<CleanupEvent> plan_sounds_in_long_words(const CleanupPlanInput& input, const PlanFrame& frame,
                                                    const std::vector<ClipRange>& segments) {
  // For each stretched word, the segment that covers most of it is taken as the spoken word and
  // kept; the shorter segments beside it become candidates for removal. With fewer than two
  // segments there is nothing to tell apart, and the word is left alone.
  std::vector<CleanupEvent> found;
  const double half = frame.retained / 2;
  for (std::size_t i = 0; i < input.words.size(); ++i) {
    const auto& word = input.words[i];
    if (word_length(word) < kLongWordSeconds) continue;
    struct Overlapping {
      const ClipRange* segment;
      double overlap;
    };
    std::vector<Overlapping> overlapping;
    for (const auto& segment : segments) {
      const double overlap = std::min(segment.end_seconds, word.end_seconds) -
                             std::max(segment.start_seconds, word.start_seconds);
      if (overlap > 0) overlapping.push_back({&segment, overlap});
    }
    if (overlapping.size() < 2) continue;
    std::size_t main = 0;
    for (std::size_t k = 1; k < overlapping.size(); ++k) {
      // Negating the comparison lets a tie move on to the later segment, so of two equal overlaps
      // the later one is kept as speech.
      if (!total_order_less(overlapping[k].overlap, overlapping[main].overlap)) main = k;
    }
    const ClipRange& main_segment = *overlapping[main].segment;
    for (std::size_t k = 0; k < overlapping.size(); ++k) {
      if (k == main) continue;
      const ClipRange& g = *overlapping[k].segment;
      const double length = g.end_seconds - g.start_seconds;
      if (!(length >= kMinSoundSeconds && length <= kIslandLimitSeconds)) continue;
      // The stretched word itself must be excepted, since it overlaps all of these segments and
      // would veto every one.
      if (word_overlaps_padded(input.words, g.start_seconds, g.end_seconds, frame, i)) continue;
      double end = std::min(g.end_seconds + half, frame.duration);
      double start = std::max(g.start_seconds - half, 0.0);
      // The cut also takes the pause between the sound and the kept segment. For a word at
      // 10.0-14.0 with 0.3 s retained, speech at 10.0-11.0 and a sound at 13.0-13.4 give
      // 11.0-13.55. A sound that comes first, at 10.0-10.4 before speech at 12.0-14.0, gives
      // 9.85-11.85, which leaves 0.15 s ahead of the speech.
      if (g.start_seconds >= main_segment.end_seconds) {
        start = std::min(start, main_segment.end_seconds);
      } else if (g.end_seconds <= main_segment.start_seconds) {
        end = std::max(end, main_segment.start_seconds - half);
      }
      CleanupEvent event = event_over(CleanupEventKind::non_speech_event, frame.widen(start, end));
      // Two stretched words can overlap the same segment and propose the same cut twice.
      if (std::ranges::any_of(found, [&](const CleanupEvent& other) { return same_event_range(other, event); }))
        continue;
      found.push_back(std::move(event));
    }
  }
  sort_events_by_start(found);
  std::vector<CleanupEvent> merged;
  for (auto& event : found) {
    // Sorting first makes the last merged event the only one that can be close enough. Events up
    // to half the retained silence apart are joined: 11.0-13.55 and 13.65-14.2 become 11.0-14.2,
    // since 13.65 is not past 13.70. The duration is a stored field and has to be recomputed with
    // the end.
    if (!merged.empty() && event.start_seconds <= merged.back().end_seconds + half) {
      auto& last = merged.back();
      last.end_seconds = std::max(last.end_seconds, event.end_seconds);
      last.duration_seconds = last.end_seconds - last.start_seconds;
      continue;
    }
    merged.push_back(std::move(event));
  }
  return merged;
}

// Compares the k words at i with the k words right after them. The caller must ensure that i + 2k
// does not pass the end, because the indices are not checked here.
bool runs_repeat(std::span<const TranscriptWord> words, std::size_t i, std::size_t k) {
  for (std::size_t n = 0; n < k; ++n) {
    if (words[i + n].normalized != words[i + k + n].normalized) return false;
  }
  return true;
}

// The earliest-starting segment that overlaps any of the words.
std::optional<double> earliest_overlapping_start(std::span<const TranscriptWord> words,
                                                 const std::vector<ClipRange>& segments) {
  // Looks at every segment, so the result does not depend on their order. It stays empty when no
  // segment overlaps the words, and plan_false_starts then gives up on that run.
  std::optional<double> earliest;
  for (const auto& segment : segments) {
    for (const auto& word : words) {
      if (!spans_overlap(word.start_seconds, word.end_seconds, segment.start_seconds, segment.end_seconds)) continue;
      if (!earliest || total_order_less(segment.start_seconds, *earliest)) earliest = segment.start_seconds;
      break;
    }
  }
  return earliest;
}

bool overlaps_any_word(std::span<const TranscriptWord> words, const ClipRange& segment) {
  return std::ranges::any_of(words, [&](const TranscriptWord& word) {
    return spans_overlap(word.start_seconds, word.end_seconds, segment.start_seconds, segment.end_seconds);
  });
}

// Where the speaker really restarts: a long sound segment soon after the
// interrupted retake's first segment, behind a pause of at least Rt.
double restart_point(const CleanupPlanInput& input, const PlanFrame& frame, const std::vector<ClipRange>& segments,
                     std::span<const TranscriptWord> second, double b) {
  // Moves e to the end of the segment that starts at b, so the search begins after that first
  // sound. If no segment starts there, e stays at b.
  double e = b;
  for (const auto& segment : segments) {
    if (std::abs(segment.start_seconds - b) <= kCoverTolerance) {
      e = segment.end_seconds;
      break;
    }
  }
  // Takes the first segment in list order that passes all tests, or b if none does. With b at 12.0
  // and a first segment of 12.0-12.4, a segment at 13.5-16.0 qualifies: it is 2.5 s long, starts
  // 1.1 s later, and the silence 12.4-13.5 exceeds the 0.3 s retained. It must also overlap a word
  // of the second run.
  for (const auto& g : segments) {
    if (!(g.end_seconds - g.start_seconds > kIslandLimitSeconds)) continue;
    if (!(g.start_seconds > e && g.start_seconds <= e + kRestartReachSeconds)) continue;
    if (!overlaps_any_word(second, g)) continue;
    const bool paused = std::ranges::any_of(input.short_silences, [&](const SilenceInterval& silence) {
      return silence.start_seconds >= e - kCoverTolerance && silence.end_seconds <= g.start_seconds + kCoverTolerance &&
             silence.duration_seconds >= frame.retained;
    });
    if (paused) return g.start_seconds;
  }
  return b;
}

// Finds how many words are said twice in a row from i, trying five down to three and then two, so
// the longest repeat wins. With 7 words left, rem / 2 caps the first try at 3. At least 4 words
// must remain, which the caller's loop ensures, or the final try would read past the end. Zero
// means no repeat; a single doubled word is not reported.
std::size_t repeated_run_length(std::span<const TranscriptWord> words, std::size_t i) {
  const std::size_t rem = words.size() - i;
  if (rem >= 6) {
    const std::size_t kmax = std::min<std::size_t>(rem / 2, 5);
    for (std::size_t k = kmax; k >= 3; --k) {
      if (runs_repeat(words, i, k)) return k;
    }
  }
  return runs_repeat(words, i, 2) ? 2 : 0;
}

// A repeated phrase alone is not a false start, since people repeat themselves on purpose. It also
// needs a stray sound between the two runs, with at least the retained silence between that
// sound's end and the restart. When a test fails the scan moves on by one word, so a repeat
// starting at the next word can still be found.
std::vector<CleanupEvent> plan_false_starts(const CleanupPlanInput& input, const PlanFrame& frame,
                                            const std::vector<ClipRange>& segments,
                                            const std::vector<CleanupEvent>& non_speech) {
  std::vector<CleanupEvent> events;
  const std::span<const TranscriptWord> words = input.words;
  std::size_t i = 0;
  while (i + 4 <= words.size()) {
    const std::size_t k = repeated_run_length(words, i);
    if (k == 0) {
      ++i;
      continue;
    }
    const auto first = words.subspan(i, k);
    const auto second = words.subspan(i + k, k);
    const auto a = earliest_overlapping_start(first, segments);
    const auto b = earliest_overlapping_start(second, segments);
    if (!a || !b) {
      ++i;
      continue;
    }
    const double restart = restart_point(input, frame, segments, second, *b);
    // Picks the first match in list order, not the one closest to the restart. The events are used
    // whether or not the policy removes them, so detection does not change with the policy.
    const auto interruption = std::ranges::find_if(non_speech, [&](const CleanupEvent& event) {
      return event.start_seconds > *a && event.end_seconds < restart;
    });
    if (interruption == non_speech.end() || restart - interruption->end_seconds < frame.retained) {
      ++i;
      continue;
    }
    // With the first run sounding from 10.0, a restart at 13.5 and 0.3 s retained, the cut is
    // 9.85-13.2, leaving a full retained pause before the retake.
    const double start = std::max(*a - frame.retained / 2, 0.0);
    const double end = std::min(restart - frame.retained, frame.duration);
    if (end > start) {
      std::string text;
      for (const auto& word : first) {
        if (!text.empty()) text += ' ';
        text += word.text;
      }
      events.push_back(make_cleanup_event(CleanupEventKind::false_start, std::move(text), start, end));
    }
    // Skips both runs, so the words of one repeat are not used again for another.
    i += 2 * k;
  }
  return events;
}

// Keeps half the retained silence at both ends. With 0.3 s, a silence of 5.0-7.0 is cut at
// 5.15-6.85, and one no longer than 0.3 s yields no event.
std::vector<CleanupEvent> plan_silences(const CleanupPlanInput& input, const PlanFrame& frame) {
  std::vector<CleanupEvent> events;
  const double half = frame.retained / 2;
  for (const auto& silence : input.long_silences) {
    const double start = silence.start_seconds + half;
    const double end = silence.end_seconds - half;
    if (end > start) events.push_back(make_cleanup_event(CleanupEventKind::silence, std::nullopt, start, end));
  }
  return events;
}

bool has_kind(const CleanupEvent& event, CleanupEventKind kind) { return event.kind == kind; }

// Withdraws removals of whatever kind that overlap a candidate, so the uncertain sound stays in
// the output. Candidates are widened like fillers, so both sides are compared at the size of a
// real cut. It has to run before the counts, the merge and the kept ranges, which all read the
// removals.
void defer_primed_candidates(const CleanupPlanInput& input, const PlanFrame& frame, CleanupPlan& plan) {
  const auto* completed = std::get_if<FillerAnalysisCompleted>(&input.filler_analysis);
  if (!input.defer_uncertain_fillers || completed == nullptr) return;
  std::vector<ClipRange> candidates;
  for (const auto& candidate : completed->detection.candidates)
    candidates.push_back(frame.widen(candidate.start_seconds, candidate.end_seconds));
  std::erase_if(plan.removals, [&](const CleanupEvent& removal) {
    return std::ranges::any_of(candidates, [&](const ClipRange& range) {
      return removal.start_seconds < range.end_seconds && removal.end_seconds > range.start_seconds;
    });
  });
  for (auto& detected : plan.detected_events) {
    // Exact comparison of the times works because removals are copies of detected events.
    detected.selected_for_removal = std::ranges::any_of(plan.removals, [&](const CleanupEvent& removal) {
      return removal.kind == detected.event.kind && removal.start_seconds == detected.event.start_seconds &&
             removal.end_seconds == detected.event.end_seconds;
    });
  }
}

std::uint64_t count_kind(const std::vector<CleanupEvent>& removals, CleanupEventKind kind, bool enabled) {
  if (!enabled) return 0;
  return static_cast<std::uint64_t>(
      std::ranges::count_if(removals, [&](const CleanupEvent& event) { return has_kind(event, kind); }));
}

// Needs removals sorted by start. Touching ranges join, and the maximum keeps a contained removal
// from shortening its host: 1.0-4.0, 2.0-3.0 and 4.0-5.0 become 1.0-5.0.
std::vector<ClipRange> merge_removals(const std::vector<CleanupEvent>& sorted_removals) {
  std::vector<ClipRange> merged;
  for (const auto& removal : sorted_removals) {
    if (!merged.empty() && removal.start_seconds <= merged.back().end_seconds) {
      merged.back().end_seconds = std::max(merged.back().end_seconds, removal.end_seconds);
    } else {
      merged.push_back({removal.start_seconds, removal.end_seconds});
    }
  }
  return merged;
}

std::string range_text(double start, double end) { return ffmpeg_seconds(start) + "-" + ffmpeg_seconds(end); }

// Confirms that each removal fits inside a single merged range, which guards the sort and merge
// steps against later changes.
CleanupCheck removals_covered_check(const CleanupPlan& plan) {
  CleanupCheck check{CleanupCheckKind::selected_events_covered, true, {}};
  for (const auto& removal : plan.removals) {
    const bool covered = std::ranges::any_of(plan.merged_ranges, [&](const ClipRange& range) {
      return range.start_seconds <= removal.start_seconds + kCoverTolerance &&
             range.end_seconds + kCoverTolerance >= removal.end_seconds;
    });
    if (covered) continue;
    check.details.push_back(std::string(cleanup_event_message_name(removal.kind)) + " " +
                            range_text(removal.start_seconds, removal.end_seconds) +
                            " is not covered by the merged edit plan");
  }
  check.passed = check.details.empty();
  return check;
}

// A word without a confidence value is not protected. Both limits are inclusive.
bool is_protected_word(const TranscriptWord& word) {
  return word.confidence && *word.confidence >= kProtectedConfidence && word_length(word) <= kProtectedMaxSeconds;
}

CleanupCheck protected_boundaries_check(const CleanupPlanInput& input, const CleanupPlan& plan) {
  CleanupCheck check{CleanupCheckKind::protected_word_boundaries, true, {}};
  for (const auto& word : input.words) {
    if (!is_protected_word(word)) continue;
    const double middle = (word.start_seconds + word.end_seconds) / 2;
    // A word whose middle lies in a filler or false-start cut is meant to go, so edges inside it
    // are no problem.
    const bool removed_itself = std::ranges::any_of(plan.removals, [&](const CleanupEvent& removal) {
      return (removal.kind == CleanupEventKind::filler || removal.kind == CleanupEventKind::false_start) &&
             removal.start_seconds <= middle && middle <= removal.end_seconds;
    });
    if (removed_itself) continue;
    const double inner_start = word.start_seconds + kCoverTolerance;
    const double inner_end = word.end_seconds - kCoverTolerance;
    // An edge within a millisecond of the word's own ends is allowed. For a word at 4.0-4.5, a cut
    // starting at 4.4 is reported and one starting at 4.5 is not.
    const auto strictly_inside = [&](double t) { return t > inner_start && t < inner_end; };
    for (const auto& removal : plan.removals) {
      if (removal.kind != CleanupEventKind::non_speech_event) continue;
      if (!strictly_inside(removal.start_seconds) && !strictly_inside(removal.end_seconds)) continue;
      check.details.push_back("planned " + std::string(cleanup_event_message_name(removal.kind)) + " boundary " +
                              range_text(removal.start_seconds, removal.end_seconds) + " crosses protected word '" +
                              word.text + "' " + range_text(word.start_seconds, word.end_seconds));
    }
  }
  check.passed = check.details.empty();
  return check;
}

// Passes when every candidate has sensible times and lies whole within one kept range; one split
// across two kept ranges fails. The detail line is written on success as well, with a count of 0
// if the analysis did not complete.
CleanupCheck deferred_candidates_check(const FillerAnalysis& analysis, const std::vector<ClipRange>& kept) {
  const auto* completed = std::get_if<FillerAnalysisCompleted>(&analysis);
  const std::size_t count = completed ? completed->detection.candidates.size() : 0;
  bool intact = true;
  if (completed) {
    for (const auto& candidate : completed->detection.candidates) {
      const double start = candidate.start_seconds;
      const double end = candidate.end_seconds;
      const bool sane = std::isfinite(start) && start >= 0 && std::isfinite(end) && end > start;
      const bool inside = std::ranges::any_of(
          kept, [&](const ClipRange& range) { return range.start_seconds <= start && end <= range.end_seconds; });
      if (!sane || !inside) intact = false;
    }
  }
  return CleanupCheck{CleanupCheckKind::filler_candidates_deferred_intact,
                      intact,
                      {std::to_string(count) +
                       " uncertain filler candidates deferred intact to residual review; no human approval inferred"}};
}

CleanupCheck filler_candidates_check(const CleanupPlanInput& input, const std::vector<ClipRange>& kept) {
  if (!input.defer_uncertain_fillers || std::holds_alternative<FillerUnsupportedLanguage>(input.filler_analysis))
    return filler_analysis_notes(input.filler_analysis);
  return deferred_candidates_check(input.filler_analysis, kept);
}

}  // namespace

ClipRange crossfade_widening(double start, double end, double crossfade_seconds, double duration_seconds) {
  if (end - start >= crossfade_seconds) return {std::max(start, 0.0), std::min(end, duration_seconds)};
  const double middle = (start + end) / 2;
  double widened_start = std::max(middle - crossfade_seconds / 2, 0.0);
  double widened_end = std::min(middle + crossfade_seconds / 2, duration_seconds);
  if (widened_end - widened_start < crossfade_seconds) {
    // The exact comparisons are sound because max and min return these very bounds. With a 0.2 s
    // crossfade, 0.00-0.04 first becomes 0.00-0.12 and then 0.00-0.20. A clip shorter than the
    // crossfade yields the whole clip.
    if (widened_start == 0) {
      widened_end = std::min(crossfade_seconds, duration_seconds);
    } else if (widened_end == duration_seconds) {
      widened_start = std::max(duration_seconds - crossfade_seconds, 0.0);
    }
  }
  return {widened_start, widened_end};
}

CleanupPlan build_cleanup_plan(const CleanupPlanInput& input) {
  const PlanFrame frame{input.duration_seconds, input.crossfade_seconds, input.retained_silence_seconds};
  const auto& policy = input.policy;
  // The stretches between short silences, that is, where something is heard.
  const std::vector<ClipRange> segments = gaps_between_ranges(input.short_silences);

  const auto fillers = plan_fillers(input, frame);
  auto non_speech = plan_islands(input, frame);
  for (auto& event : plan_sounds_in_long_words(input, frame, segments)) non_speech.push_back(std::move(event));
  // Two runs of two words are the smallest repeat, so fewer than four words cannot hold one.
  const auto false_starts = input.words.size() >= 4 ? plan_false_starts(input, frame, segments, non_speech)
                                                    : std::vector<CleanupEvent>{};
  const auto silences = plan_silences(input, frame);

  CleanupPlan plan;
  // The order of the groups decides ties in the stable sorts below. The entries refer to the local
  // vectors, which are copied from and not moved. False starts need the non-speech switch too, as
  // they are recognised by an interrupting sound.
  const struct {
    const std::vector<CleanupEvent>& events;
    bool enabled;
  } groups[] = {
      {fillers, policy.remove_fillers},
      {non_speech, policy.remove_non_speech_events},
      {false_starts, policy.remove_non_speech_events && policy.remove_false_starts},
      {silences, policy.shorten_long_silences},
  };
  for (const auto& group : groups) {
    for (const auto& event : group.events) {
      plan.detected_events.push_back({event, group.enabled});
      if (group.enabled) plan.removals.push_back(event);
    }
  }
  std::ranges::stable_sort(plan.detected_events, TotalOrderLess{},
                           [](const DetectedEvent& detected) { return detected.event.start_seconds; });

  // The counts below describe what is really cut, so they must follow this step.
  defer_primed_candidates(input, frame, plan);

  plan.filler_removal_count = count_kind(plan.removals, CleanupEventKind::filler, policy.remove_fillers);
  plan.non_speech_removal_count =
      count_kind(plan.removals, CleanupEventKind::non_speech_event, policy.remove_non_speech_events);
  plan.false_start_removal_count =
      count_kind(plan.removals, CleanupEventKind::false_start,
                 policy.remove_non_speech_events && policy.remove_false_starts);
  plan.shortened_silence_count = count_kind(plan.removals, CleanupEventKind::silence, policy.shorten_long_silences);

  sort_events_by_start(plan.removals);
  plan.merged_ranges = merge_removals(plan.removals);
  plan.kept_ranges = complement_ranges(plan.merged_ranges, input.duration_seconds);

  plan.checks = {removals_covered_check(plan), protected_boundaries_check(input, plan),
                 filler_candidates_check(input, plan.kept_ranges)};
  plan.needs_review = std::ranges::any_of(plan.checks, [](const CleanupCheck& check) { return !check.passed; });
  return plan;
}

}  // namespace zuvo
