// The proofs that a caption report's clean video and styled reference belong together,
// as pure functions of the report and the two probes.
#pragma once

#include <string_view>

#include "base/result.h"
#include "captions/caption_layer.h"
#include "video/capcut/handoff_report.h"
#include "video/media/media_info.h"

namespace zuvo {

inline constexpr std::string_view kHandoffSpeedMismatch =
    "CapCut handoff requires a clean input at the same speed as the styled reference. Render the clean master at "
    "the requested playback_speed first, then caption it at1x; do not package mismatched clocks.";
inline constexpr std::string_view kHandoffMediaMismatch =
    "report/source/reference duration, dimensions or audio presence mismatch; render a matching reference first";
inline constexpr std::string_view kHandoffAspectMismatch =
    "clean input and styled reference have different aspect ratios";
inline constexpr std::string_view kHandoffLayerNotUnique =
    "caption_layer_name must identify exactly one resolved layer in the report";
// How far the two videos' and the report's durations may drift apart.
inline constexpr double kHandoffDurationToleranceSeconds = 0.05;
inline constexpr double kHandoffAspectTolerance = 0.001;

// Exactly 1; a report without a speed counts as 1.
Status check_handoff_speed(const HandoffReport& report);

// Display width over display height; "video width" or "video height" when one is missing.
Result<double> report_aspect_ratio(const MediaInfo& media);

// Both videos have a picture and agree on audio; the three durations agree within
// kHandoffDurationToleranceSeconds; the reference has the report's display size; then the
// two shapes agree within kHandoffAspectTolerance (the clean video may be larger).
Status check_handoff_media(const HandoffReport& report, const MediaInfo& clean, const MediaInfo& styled);

// The one layer named exactly `name`.
Result<const CaptionLayer*> select_handoff_layer(const HandoffReport& report, std::string_view name);

}  // namespace zuvo
