/*
 * Loads a transcript, forms windows between its boundaries, ranks them, takes the best that do not
 * overlap and saves them as a plan. Boundaries are word positions, which clip_windows pairs into
 * word ranges with the end excluded. The list is sorted in place before selection, which relies on
 * that order to prefer the better clips. Argument checks come before the transcript is loaded and
 * the source probed; the stamp is taken and the name reserved once the candidates are known.
 */
#include "video/clips/clip_proposal.h"

#include <algorithm>
#include <cmath>

#include "base/case_mapping.h"
#include "base/text.h"
#include "video/engine/engine_context.h"
#include "video/media/stream_ends.h"
#include "video/transcript/transcript_loader.h"
#include "video/workspace/artifact_reservation.h"
#include "video/workspace/new_file_writer.h"
#include "video/workspace/source_stamp.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

// How far the last word may end past the probed duration: with a 60 s source an end at 60.0005 s
// passes and one at 60.01 s is refused.
inline constexpr double kClipTranscriptEndSlackSeconds = 0.001;

// Equal minimum and maximum are allowed, which asks for one exact length.
bool clip_numbers_fit(const ProposeClipsArgs& args) {
  const auto count = args.count.value;
  return count >= 1 && count <= kMaxProposedClips && std::isfinite(args.min_seconds) &&
         std::isfinite(args.max_seconds) && args.min_seconds >= kMinClipSeconds &&
         args.max_seconds >= args.min_seconds && args.max_seconds <= kMaxClipSeconds;
}

// Takes words from first up to but not including end. The space is put before each word but the
// first, so none trails.
std::string joined_word_texts(const std::vector<TranscriptWord>& words, std::size_t first, std::size_t end) {
  std::string out;
  for (std::size_t i = first; i < end; ++i) {
    if (i > first) out += ' ';
    out += words[i].text;
  }
  return out;
}

// Counts terms, not occurrences: a term found three times adds 1, while a term listed twice adds
// 2. The search is for a substring, so "art" is also found in "start".
std::size_t count_term_matches(const std::string& excerpt, const std::vector<std::string>& lowered_terms) {
  if (lowered_terms.empty()) return 0;
  const std::string lowered = unicode_lower(excerpt);
  std::size_t matches = 0;
  for (const auto& term : lowered_terms) matches += lowered.find(term) != std::string::npos;
  return matches;
}

double candidate_length(const ClipCandidate& candidate) {
  return candidate.range.end_seconds - candidate.range.start_seconds;
}

Task<Result<Json>> propose_clip_plan(EngineContext context, ProposeClipsArgs args) {
  if (!clip_numbers_fit(args)) co_return refusal(kClipNumbersRefused);
  if (is_blank(args.creative_prompt) || args.creative_prompt.size() > kMaxCreativePromptBytes) {
    co_return refusal(kCreativePromptRefused);
  }
  const TranscriptResult transcript = ZUVO_CO_TRY(load_transcript(context.workspace_root, args.transcript_path));
  auto probing = probe_media_content(context, transcript.input_path);
  auto source_info_outcome = co_await std::move(probing);
  const MediaInfo source_info = ZUVO_CO_TRY(std::move(source_info_outcome));
  // The last word stands for the end of the transcript, so the words must be in time order and
  // there must be at least one for back().
  if (transcript.words.back().end_seconds > source_info.duration_seconds + kClipTranscriptEndSlackSeconds) {
    co_return refusal(kTranscriptPastSource);
  }

  const auto boundaries = clip_boundaries(transcript.words);
  const auto terms = lowered_topic_terms(args.topic_terms);
  auto windows =
      ZUVO_CO_TRY(clip_windows(transcript.words, boundaries, args.min_seconds, args.max_seconds, terms));
  rank_clip_candidates(windows, args.min_seconds, args.max_seconds);

  ClipPlan plan;
  // May hold fewer clips than asked for, down to none; requested_count keeps the number asked, so
  // the shortfall can be seen.
  plan.candidates = select_clip_candidates(windows, args.count.value);
  const auto source = ZUVO_CO_TRY(resolve_video_input(context.workspace_root, transcript.input_path));
  // The clip render computes this stamp again and refuses to cut when it differs.
  plan.source_stamp = ZUVO_CO_TRY(compute_source_stamp(source));
  auto reservation = ZUVO_CO_TRY(reserve_artifact(context, args.output_name, "json"));

  plan.input_path = transcript.input_path;
  plan.transcript_path = std::move(args.transcript_path);
  plan.creative_prompt = std::move(args.creative_prompt);
  plan.requested_count = args.count;
  plan.min_seconds = args.min_seconds;
  plan.max_seconds = args.max_seconds;
  plan.requires_user_approval = true;
  plan.limitations = std::string(kClipPlanLimitations);
  // One object goes both into the file and back to the caller, so what the user is shown is what
  // was saved.
  Json value = clip_plan_value(plan, workspace_display_path(context.workspace_root, reservation.path()));
  // mark_created and keep follow only a finished write; when it fails, the reservation is left
  // unmarked and not kept.
  ZUVO_CO_TRY(write_new_file_synced(reservation.path(), to_pretty_json(value)));
  reservation.mark_created();
  reservation.keep();
  co_return value;
}

}  // namespace

// Position j lies between word j - 1 and word j. Five words with a full stop after the second and
// a 1.2 s gap before the fifth give 0, 2, 4, 5. No words give just 0, and so no window.
std::vector<std::size_t> clip_boundaries(const std::vector<TranscriptWord>& words) {
  std::vector<std::size_t> boundaries{0};
  const std::size_t n = words.size();
  for (std::size_t j = 1; j <= n; ++j) {
    // The end is tested first because words[j] does not exist there; the later tests are then
    // skipped.
    if (j == n || ends_sentence(words[j - 1].text) ||
        words[j].start_seconds - words[j - 1].end_seconds > kClipPauseSeconds) {
      boundaries.push_back(j);
    }
  }
  return boundaries;
}

std::vector<std::string> lowered_topic_terms(const std::vector<std::string>& terms) {
  std::vector<std::string> out;
  for (const auto& term : terms) {
    // An empty term would be found in every excerpt and raise all scores alike, so blanks must go
    // before counting.
    if (!is_blank(term)) out.push_back(unicode_lower(term));
  }
  return out;
}

Result<std::vector<ClipCandidate>> clip_windows(const std::vector<TranscriptWord>& words,
                                                const std::vector<std::size_t>& boundaries, double min_seconds,
                                                double max_seconds, const std::vector<std::string>& lowered_terms) {
  std::vector<ClipCandidate> out;
  for (std::size_t bi = 0; bi + 1 < boundaries.size(); ++bi) {
    const std::size_t b = boundaries[bi];
    for (std::size_t ei = bi + 1; ei < boundaries.size(); ++ei) {
      const std::size_t e = boundaries[ei];
      // The window holds words b to e - 1. Boundaries must rise strictly, as clip_boundaries gives
      // them, so that e - 1 is never before b.
      const TranscriptWord& first = words[b];
      const TranscriptWord& last = words[e - 1];
      const double duration = last.end_seconds - first.start_seconds;
      // Later ends only make the window longer.
      if (duration > max_seconds) break;
      // Too short so far, but a later end with the same start may still reach the minimum.
      if (duration < min_seconds) continue;
      // Tested only when one more window fits, so exactly 10000 pass; the next one fails the whole
      // call instead of cutting the list short.
      if (out.size() == kMaxClipWindows) return Error(std::string(kTooManyClipWindows), ErrorKind::invalid_input);
      ClipCandidate candidate;
      // Ids count words from 1: b = 11 and e = 57 give "clip-12-57", since word e - 1 is the 57th.
      candidate.id = "clip-" + std::to_string(b + 1) + "-" + std::to_string(e);
      candidate.first_word_id = first.id;
      candidate.last_word_id = last.id;
      candidate.range = {first.start_seconds, last.end_seconds};
      candidate.transcript_excerpt = joined_word_texts(words, b, e);
      candidate.topic_matches = count_term_matches(candidate.transcript_excerpt, lowered_terms);
      out.push_back(std::move(candidate));
    }
  }
  return out;
}

void rank_clip_candidates(std::vector<ClipCandidate>& candidates, double min_seconds, double max_seconds) {
  // For 20 to 40 s the middle is 30 s, so with equal matches a 28 s window goes before a 35 s one.
  const double middle = (min_seconds + max_seconds) / 2;
  std::stable_sort(candidates.begin(), candidates.end(), [middle](const ClipCandidate& a, const ClipCandidate& b) {
    if (a.topic_matches.value != b.topic_matches.value) return a.topic_matches.value > b.topic_matches.value;
    const double distance_a = std::abs(candidate_length(a) - middle);
    const double distance_b = std::abs(candidate_length(b) - middle);
    // Lengths are compared exactly: a tolerance could make a equal b and b equal c but not a equal
    // c, which breaks the ordering std::stable_sort needs.
    if (distance_a != distance_b) return distance_a < distance_b;
    return a.range.start_seconds < b.range.start_seconds;
  });
}

std::vector<ClipCandidate> select_clip_candidates(const std::vector<ClipCandidate>& ranked, std::size_t count) {
  std::vector<ClipCandidate> taken;
  for (const auto& candidate : ranked) {
    if (taken.size() >= count) break;
    // Two ranges overlap when each starts before the other ends: once 10 to 30 s is taken, 30 to
    // 50 s fits and 29 to 50 s does not. A taken clip is not given up later, so one high-ranked
    // window can shut out two lower ones.
    const bool overlaps = std::any_of(taken.begin(), taken.end(), [&](const ClipCandidate& other) {
      return candidate.range.start_seconds < other.range.end_seconds &&
             candidate.range.end_seconds > other.range.start_seconds;
    });
    if (!overlaps) taken.push_back(candidate);
  }
  return taken;
}

Task<Result<Json>> propose_clips(const EngineContext& context, ProposeClipsArgs args) {
  return propose_clip_plan(context, std::move(args));
}

}  // namespace zuvo
