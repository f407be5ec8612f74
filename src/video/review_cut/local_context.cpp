#include "video/review_cut/local_context.h"

#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "video/inhale_detection/pcm_wav.h"

namespace zuvo {
namespace {

constexpr std::size_t kContextWindowSamples = 1600;    // 0.1 s
constexpr std::size_t kContextWindowStep = 320;        // 20 ms
constexpr std::size_t kContextWindowMiddle = 800;
constexpr std::size_t kContextSearchSamples = 96000;   // 6 s
constexpr double kContextMarginSeconds = 6.0;
constexpr double kQuietMeanSquare = 0.0001;
constexpr double kLargestSampleIndex = 9e15;

bool quiet_window_at(std::span<const std::int16_t> samples, std::size_t first) {
  if (first + kContextWindowSamples > samples.size()) return false;
  return quiet_speech_window(samples.subspan(first, kContextWindowSamples));
}

// Stepping back from a - 1601 while the window starts at or after max(a - 96000, 0).
std::size_t context_start(std::span<const std::int16_t> samples, std::size_t a) {
  const std::size_t floor_sample = a > kContextSearchSamples ? a - kContextSearchSamples : 0;
  if (a <= kContextWindowSamples) return floor_sample;
  for (std::size_t first = a - kContextWindowSamples - 1;; first -= kContextWindowStep) {
    if (quiet_window_at(samples, first)) return first + kContextWindowMiddle;
    if (first < floor_sample + kContextWindowStep) break;
  }
  return floor_sample;
}

// Stepping on from c while the window starts below E - 1600; a window past the samples is skipped.
std::size_t context_end(std::span<const std::int16_t> samples, std::size_t b) {
  const std::size_t n = samples.size();
  const std::size_t c = std::min(n, b);
  const std::size_t limit = std::min(n, c + kContextSearchSamples);
  if (limit > kContextWindowSamples) {
    for (std::size_t first = c; first < limit - kContextWindowSamples; first += kContextWindowStep) {
      if (quiet_window_at(samples, first)) return first + kContextWindowMiddle;
    }
  }
  return limit;
}

}  // namespace

bool quiet_speech_window(std::span<const std::int16_t> window) {
  if (window.empty()) return false;
  double sum = 0;
  for (const std::int16_t sample : window) {
    const double x = sample / 32768.0;
    sum += x * x;
  }
  return sum / static_cast<double>(window.size()) < kQuietMeanSquare;
}

Result<LocalContext> local_context(std::span<const std::int16_t> samples, const ClipRange& range) {
  const double rate = kSpeechSampleRate;
  const double first = std::floor(std::max(range.start_seconds - kContextMarginSeconds, 0.0) * rate);
  const double last = std::ceil((range.end_seconds + kContextMarginSeconds) * rate);
  // Far beyond any audio (or not finite): no index to take.
  if (!(first <= kLargestSampleIndex) || !(last <= kLargestSampleIndex)) {
    return refusal("invalid local context");
  }
  const auto a = static_cast<std::size_t>(first);
  const auto b = last >= static_cast<double>(samples.size()) ? samples.size() : static_cast<std::size_t>(last);
  LocalContext context;
  context.start_sample = context_start(samples, a);
  context.end_sample = context_end(samples, b);
  if (context.end_sample > samples.size() || context.start_sample >= context.end_sample) {
    return refusal("invalid local context");
  }
  context.offset_seconds = static_cast<double>(context.start_sample) / rate;
  context.relative = {range.start_seconds - context.offset_seconds, range.end_seconds - context.offset_seconds};
  return context;
}

}  // namespace zuvo
