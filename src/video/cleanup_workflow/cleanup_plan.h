// The edit of a speech cleanup, computed from its transcript and silences:
// detected events, the removals the policy enables, the kept ranges and the
// plan's checks. Pure computation: no file, no child process.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "video/args/cleanup_speech_args.h"
#include "video/args/time_range.h"
#include "video/cleanup_workflow/cleanup_check.h"
#include "video/cleanup_workflow/cleanup_event.h"
#include "video/silence/silence_detection.h"
#include "video/transcript/transcript_word.h"
#include "video/transcription_profile.h"

namespace zuvo {

struct CleanupPlanInput {
  // The ordinary transcript's words, in file order.
  std::vector<TranscriptWord> words;
  FillerAnalysis filler_analysis;
  // At the request's minimum duration, and at 0.05 s.
  std::vector<SilenceInterval> long_silences;
  std::vector<SilenceInterval> short_silences;
  double duration_seconds = 0;
  double crossfade_seconds = 0;
  double retained_silence_seconds = 0.3;
  CleanupPolicy policy;
  std::set<std::string> filler_keys;
  // The cleanup workflow leaves primed filler candidates for a person to review.
  bool defer_uncertain_fillers = false;
};

struct CleanupPlan {
  std::vector<DetectedEvent> detected_events;
  std::vector<CleanupEvent> removals;
  std::vector<ClipRange> merged_ranges;
  std::vector<ClipRange> kept_ranges;
  std::uint64_t filler_removal_count = 0;
  std::uint64_t non_speech_removal_count = 0;
  std::uint64_t false_start_removal_count = 0;
  std::uint64_t shortened_silence_count = 0;
  std::vector<CleanupCheck> checks;
  bool needs_review = false;
};

// A range shorter than the crossfade grows around its middle to the crossfade's
// length, within [0, duration].
ClipRange crossfade_widening(double start, double end, double crossfade_seconds, double duration_seconds);

CleanupPlan build_cleanup_plan(const CleanupPlanInput& input);

}  // namespace zuvo
