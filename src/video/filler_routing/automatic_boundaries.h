// The proof behind an automatic filler cut: the removals must not touch meaningful
// speech, and a real candidate render, transcribed again, must still say every retained
// meaningful word in order. Cheap checks run first so most refusals render nothing.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/async.h"
#include "base/json.h"
#include "base/result.h"
#include "video/args/time_range.h"
#include "video/transcript/transcript_word.h"

namespace zuvo {

struct EngineContext;

inline constexpr std::string_view kNoAutomaticBoundariesReason = "no eligible automatic boundaries";
inline constexpr std::string_view kBoundaryTouchesSpeechReason = "automatic boundary intersects meaningful speech";
inline constexpr std::string_view kFrameSizedKeepReason = "frame-sized keep intervals would lose meaningful speech";
inline constexpr std::string_view kAutomaticAudioTreatment = "5ms edge fades; not overlapping crossfades";
inline constexpr std::string_view kAutomaticValidationText =
    "all retained meaningful source tokens in order; human listening acceptance separate";

struct AutomaticBoundaryOutcome {
  bool passed = false;
  // Keys in byte order: `status`, and `reason` or the render keys.
  Json outcome;
};

// Steps that need no render: an outcome when they already decide (never "passed"), else
// nothing and the keep ranges to render. `removals` are sorted and do not overlap.
struct BoundaryPrecheck {
  std::optional<AutomaticBoundaryOutcome> decided;
  std::vector<ClipRange> keep_ranges;
};
BoundaryPrecheck precheck_automatic_boundaries(std::span<const ClipRange> removals,
                                               std::span<const TranscriptWord> ordinary_words,
                                               double duration_seconds);

// The meaningful ordinary words wholly inside a keep range, in order, all matched in order
// among the verification words; false when there are none.
bool retained_meaningful_words_heard(std::span<const TranscriptWord> ordinary_words,
                                     std::span<const ClipRange> keep_ranges,
                                     std::span<const TranscriptWord> verification_words);

// Renders "{prefix}-automatic-candidate.mov" and transcribes it into
// "{prefix}-automatic-verification.json" when the cheap checks allow. Only render and
// transcription failures are errors. Copies its arguments into the task: make it, then await it.
Task<Result<AutomaticBoundaryOutcome>> validate_automatic_boundaries(const EngineContext& context, std::string prefix,
                                                                     std::vector<ClipRange> removals,
                                                                     std::string input_path,
                                                                     std::vector<TranscriptWord> ordinary_words,
                                                                     double duration_seconds);

}  // namespace zuvo
