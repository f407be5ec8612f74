/*
 * Cuts the sample count into overlapping index ranges, then copies out one range at a time, padded
 * if short.
 */
#include "video/audio_tagging/sample_windows.h"

#include <algorithm>

namespace zuvo {

std::vector<SampleWindow> split_sample_windows(std::uint64_t sample_count) {
  // Rounds up without an addition that could overflow: 40000 samples give 2 + 1 = 3 windows, the
  // last being [32000, 40000).
  const std::uint64_t count = sample_count / kWindowHopSamples + (sample_count % kWindowHopSamples != 0);
  std::vector<SampleWindow> windows;
  windows.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t first = kWindowHopSamples * i;
    windows.push_back({first, std::min(sample_count, first + kWindowLengthSamples)});
  }
  return windows;
}

// The window must lie within `samples`; its bounds are not checked here.
std::vector<std::int16_t> window_samples(std::span<const std::int16_t> samples, SampleWindow window) {
  const auto first = samples.begin() + static_cast<std::ptrdiff_t>(window.first_sample);
  const auto end = samples.begin() + static_cast<std::ptrdiff_t>(window.end_sample);
  std::vector<std::int16_t> out(first, end);
  // Padding changes only the copy: 8000 samples become 16000, while the window keeps its real end.
  if (out.size() < kWindowMinimumSamples) out.resize(kWindowMinimumSamples, 0);
  return out;
}

}  // namespace zuvo
