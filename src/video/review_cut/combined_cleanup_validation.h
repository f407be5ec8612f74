// The guard around review cuts whose removals the engine proposed rather than the listener
// selected exactly: before the render every such range that touches a meaningful word must
// be a host-model removal and pass a local check on a short quiet-bounded excerpt; after it
// the retained words must still be heard. Every step leaves its evidence as artifacts
// named after the cut's output_name.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/async.h"
#include "base/result.h"
#include "video/args/time_range.h"
#include "video/audio_review/review_document.h"
#include "video/transcript/transcript.h"

namespace zuvo {

struct EngineContext;

inline constexpr std::string_view kCombinedBoundariesNeedReview =
    "combined cleanup boundaries need review; no render performed";
inline constexpr std::string_view kLocalValidationMethod =
    "automatic cuts require quiet flanks; exact human selections proceed through meaningful-onset protection and "
    "actual cut retained-word validation even when quiet-flank nomination fails; not listening approval";

struct CombinedCleanupRequest {
  Review review;
  std::string output_name;
  std::optional<std::uint16_t> audio_fade_ms;
  // On the review source's clock, in removal order.
  std::vector<ClipRange> automatic_ranges;
  std::vector<ClipRange> review_keep_ranges;
  bool human_selections_applied = false;
};

// What the pre-render half hands to the post-render half.
struct CombinedCleanupEvidence {
  TranscriptResult source_transcript;
  bool local_validation_ran = false;
};

// No source words at all, or a meaningful (non-filler) one overlapping the range.
bool range_needs_local_validation(std::span<const TranscriptWord> source_words, const ClipRange& range);

// The primed transcript's words decide the precheck's filler rule: exactly one filler overlaps
// [r0, r1), with a finite confidence in [0.2, 1] and its midpoint inside the range.
bool single_confident_filler_inside(std::span<const TranscriptWord> primed_words, const ClipRange& range);

// The host model's "remove" choice with this exact range that no removal intent names.
bool covered_by_host_removal(const Review& review, const ClipRange& range);

// Transcribes the review source, then checks every automatic range. Copies what it uses.
Task<Result<CombinedCleanupEvidence>> validate_combined_cleanup(const EngineContext& context,
                                                                const CombinedCleanupRequest& request);

// After the render: the kept source words against a transcript of the output. Gives the
// machine preservation report's path when that comparison ran. Copies what it uses.
Task<Result<std::optional<std::string>>> verify_combined_cleanup(const EngineContext& context,
                                                                 const CombinedCleanupRequest& request,
                                                                 const CombinedCleanupEvidence& evidence,
                                                                 const std::string& output_path);

}  // namespace zuvo
