/*
 * Decides what happens to one filler word by checking it against a second transcription and
 * against the energy of the speech samples around it. The word must first pass confidence and
 * interval checks; only then is the audio measured, and the measured span, not the word's own, is
 * compared with neighbouring words. Evidence that is missing after that point leads to review
 * instead of an error. The functions share no state; the resulting record can be turned into JSON,
 * and stored events can be counted by route.
 */
#include "video/filler_routing/filler_route.h"

#include <algorithm>
#include <cmath>

#include "video/inhale_detection/pcm_wav.h"
#include "video/transcript/word_keys.h"

namespace zuvo {
namespace {

// 160 samples last 0.01 s only at 16 kHz, so this value, kRouteFrameSeconds and kSpeechSampleRate
// must change together or the returned range drifts from the audio.
constexpr std::size_t kRouteFrameSamples = 160;
constexpr double kRouteFrameSeconds = 0.01;
constexpr double kRouteWindowMargin = 0.25;
// Includes both margins, so a word well inside the audio can be measured only if it lasts about
// 1.5 s or less.
constexpr double kRouteWindowLongest = 2.0;
constexpr double kRoutePeakFloor = 0.01;

bool overlaps_span(double a_start, double a_end, double b_start, double b_end) {
  return a_start < b_end && a_end > b_start;
}

bool routable_filler(const TranscriptWord& word, double sample_duration) {
  return is_filler_word(word.normalized) && confidence_at_least(word.confidence, kFillerReviewFloor) &&
         std::isfinite(word.start_seconds) && word.start_seconds >= 0 && std::isfinite(word.end_seconds) &&
         word.start_seconds < word.end_seconds && word.end_seconds <= sample_duration;
}

}  // namespace

Json filler_routing_to_value(const FillerRouting& routing) {
  Json value = Json::object();
  value["acoustic_range"] = routing.acoustic_range ? clip_range_to_value(*routing.acoustic_range) : Json(nullptr);
  value["boundary_separated"] = routing.boundary_separated;
  value["identity_agreement"] = routing.identity_agreement;
  value["reason"] = routing.reason;
  value["route"] = routing.route;
  value["token_score"] = routing.token_score ? finite_or_null(*routing.token_score) : Json(nullptr);
  return value;
}

bool confidence_at_least(const std::optional<double>& confidence, double floor) {
  return confidence && std::isfinite(*confidence) && *confidence >= floor && *confidence <= 1.0;
}

std::optional<ClipRange> filler_acoustic_range(double start_seconds, double end_seconds,
                                               std::span<const std::int16_t> samples) {
  const double duration = static_cast<double>(samples.size()) / kSpeechSampleRate;
  const double window_start = std::max(start_seconds - kRouteWindowMargin, 0.0);
  const double window_end = std::min(end_seconds + kRouteWindowMargin, duration);
  // A NaN start or end passes through the max and min above unchanged, so it has to be stopped
  // here, before the bounds are cast to sample indexes.
  if (!std::isfinite(window_start) || !std::isfinite(window_end) || window_end - window_start > kRouteWindowLongest ||
      !(window_end > window_start)) {
    return std::nullopt;
  }
  // Rounding inwards keeps the samples within the window. A word from 1.0 to 1.25 s has the window
  // 0.75 to 1.5 s, samples 12000 to 24000, which makes 75 frames; a remainder shorter than a frame
  // is ignored.
  const double first_at = std::ceil(window_start * kSpeechSampleRate);
  const double last_at = std::floor(window_end * kSpeechSampleRate);
  if (last_at < first_at || last_at > static_cast<double>(samples.size()) ||
      last_at - first_at < static_cast<double>(kRouteFrameSamples)) {
    return std::nullopt;
  }
  const auto first = static_cast<std::size_t>(first_at);
  const auto frame_count = (static_cast<std::size_t>(last_at) - first) / kRouteFrameSamples;
  std::vector<double> frames(frame_count);
  for (std::size_t f = 0; f < frame_count; ++f) {
    double sum = 0;
    for (std::size_t i = 0; i < kRouteFrameSamples; ++i) {
      const double sample = samples[first + f * kRouteFrameSamples + i] / 32768.0;
      sum += sample * sample;
    }
    frames[f] = std::sqrt(sum / kRouteFrameSamples);
  }
  const double peak = std::max(0.0, frames.empty() ? 0.0 : *std::max_element(frames.begin(), frames.end()));
  if (peak < kRoutePeakFloor) return std::nullopt;
  // Follows quiet speech down but is capped for loud speech: a peak of 0.05 gives 0.005, and any
  // peak above 0.1 gives 0.01. As the peak is at least 0.01 here, the threshold lies below it, so
  // both searches find a frame and the subtraction for w cannot wrap.
  const double threshold = std::min(peak * 0.1, kRoutePeakFloor);
  const auto loud = [&](double frame) { return frame > threshold; };
  const auto first_loud = std::find_if(frames.begin(), frames.end(), loud);
  const auto last_loud = std::find_if(frames.rbegin(), frames.rend(), loud);
  const auto j = static_cast<std::size_t>(first_loud - frames.begin());
  const auto w = frame_count - 1 - static_cast<std::size_t>(last_loud - frames.rbegin());
  // Requires three quiet frames on each side and at least six frames from the first loud one to
  // the last. With 75 frames, j must be at least 3 and w at most 71.
  if (j < 3 || w + 4 > frame_count || w < j + 5) return std::nullopt;
  // One or two quiet frames inside the island are tolerated; three in a row, 30 ms, mean separate
  // sounds.
  std::size_t quiet_run = 0;
  for (std::size_t f = j; f <= w; ++f) {
    quiet_run = loud(frames[f]) ? 0 : quiet_run + 1;
    if (quiet_run >= 3) return std::nullopt;
  }
  const double base = static_cast<double>(first) / kSpeechSampleRate;
  // Frame w ends at w + 1, so w + 2 includes the margin. With base 0.75, j = 30 and w = 50 the
  // range is 1.04 to 1.27 s. The quiet frames required above keep both ends inside the window.
  const ClipRange range{base + (static_cast<double>(j) - 1) * kRouteFrameSeconds,
                        base + (static_cast<double>(w) + 2) * kRouteFrameSeconds};
  // The window reaches beyond the word, so the island found may lie wholly in the margin and
  // belong to another sound.
  if (!overlaps_span(range.start_seconds, range.end_seconds, start_seconds, end_seconds)) return std::nullopt;
  return range;
}

FillerRouting filler_route_reason(const TranscriptWord& word, std::span<const TranscriptWord> ordinary_words,
                                  std::span<const std::int16_t> samples) {
  const double sample_duration = static_cast<double>(samples.size()) / kSpeechSampleRate;
  FillerRouting routing;
  routing.token_score = word.confidence;
  // Set before the retain check, so a retained word's record also shows whether the ordinary pass
  // heard a filler there.
  routing.identity_agreement = std::any_of(ordinary_words.begin(), ordinary_words.end(), [&](const auto& other) {
    return is_filler_word(other.normalized) && confidence_at_least(other.confidence, kFillerShadowFloor) &&
           overlaps_span(other.start_seconds, other.end_seconds, word.start_seconds, word.end_seconds);
  });
  if (!routable_filler(word, sample_duration)) {
    routing.route = kRouteRetain;
    routing.reason = kRetainRouteReason;
    return routing;
  }
  routing.acoustic_range = filler_acoustic_range(word.start_seconds, word.end_seconds, samples);
  if (routing.acoustic_range) {
    const auto& range = *routing.acoustic_range;
    // Stays false when no island was found. Ordinary fillers are skipped because they may be this
    // same sound; any other word reaching into the island blocks separation. For an island of 1.04
    // to 1.27 s, a word starting at 1.26 s is enough.
    routing.boundary_separated =
        std::none_of(ordinary_words.begin(), ordinary_words.end(), [&](const auto& other) {
          return !is_filler_word(other.normalized) &&
                 overlaps_span(other.start_seconds, other.end_seconds, range.start_seconds, range.end_seconds);
        });
  }
  // All three conditions are needed: a filler scored 0.5 goes to review even with agreement and a
  // clear island.
  const bool shadow = confidence_at_least(word.confidence, kFillerShadowFloor) && routing.identity_agreement &&
                      routing.boundary_separated;
  routing.route = shadow ? kRouteShadowAuto : kRouteReview;
  routing.reason = shadow ? kShadowAutoRouteReason : kReviewRouteReason;
  return routing;
}

std::size_t count_route(const std::vector<Json>& events, std::string_view route) {
  return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [&](const Json& event) {
    if (!event.is_object()) return false;
    const auto routing = event.find("routing");
    if (routing == event.end() || !routing->is_object()) return false;
    const auto name = routing->find("route");
    return name != routing->end() && name->is_string() && name->get_ref<const std::string&>() == route;
  }));
}

}  // namespace zuvo
