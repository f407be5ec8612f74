// Where one primed filler word goes: kept ("retain"), shown to a person ("review") or
// proposed for a shadow cut ("shadow_auto"), with the acoustic evidence behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "video/args/time_range.h"
#include "video/transcript/transcript_word.h"

namespace zuvo {

inline constexpr std::string_view kRouteRetain = "retain";
inline constexpr std::string_view kRouteReview = "review";
inline constexpr std::string_view kRouteShadowAuto = "shadow_auto";

inline constexpr std::string_view kRetainRouteReason = "not requested, weak or invalid evidence";
inline constexpr std::string_view kShadowAutoRouteReason =
    "two correlated ASR passes and isolated energy island; shadow proposal only, not calibrated cut authority";
inline constexpr std::string_view kReviewRouteReason = "identity or boundary unresolved; human review required";

// The lowest confidence a filler needs to be looked at, and the one a shadow cut needs.
inline constexpr double kFillerReviewFloor = 0.2;
inline constexpr double kFillerShadowFloor = 0.8;

struct FillerRouting {
  std::string route;
  std::optional<double> token_score;
  bool identity_agreement = false;
  std::optional<ClipRange> acoustic_range;
  bool boundary_separated = false;
  std::string reason;

  bool operator==(const FillerRouting&) const = default;
};

// Keys in byte order; a missing range, or a score that is absent or not finite, is null.
Json filler_routing_to_value(const FillerRouting& routing);

// Present, finite and from `floor` to 1 (both ends included).
bool confidence_at_least(const std::optional<double>& confidence, double floor);

// The energy island around [start, end) in 10 ms frames of the 16 kHz samples, with one
// frame of margin on each side; nothing when the word does not stand out as one island.
// Looks at no more than 2 seconds of samples.
std::optional<ClipRange> filler_acoustic_range(double start_seconds, double end_seconds,
                                               std::span<const std::int16_t> samples);

// Pure: the word against the ordinary pass and the speech samples.
FillerRouting filler_route_reason(const TranscriptWord& word, std::span<const TranscriptWord> ordinary_words,
                                  std::span<const std::int16_t> samples);

// Events whose `routing` is an object with `route` exactly `route`; any other shape is not counted.
std::size_t count_route(const std::vector<Json>& events, std::string_view route);

}  // namespace zuvo
