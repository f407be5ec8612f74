// The 2-second windows, one per started second, in which the sound-tagging program
// hears the speech samples.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zuvo {

inline constexpr std::uint64_t kWindowHopSamples = 16000;     // 1 s at 16 kHz
inline constexpr std::uint64_t kWindowLengthSamples = 32000;  // 2 s
// The program is never handed less than a second: shorter windows are padded with zeros.
inline constexpr std::uint64_t kWindowMinimumSamples = 16000;

struct SampleWindow {
  std::uint64_t first_sample = 0;  // inclusive
  std::uint64_t end_sample = 0;    // exclusive

  bool operator==(const SampleWindow&) const = default;
};

// Window i covers [16000 i, min(count, 16000 i + 32000)); no samples give no windows.
std::vector<SampleWindow> split_sample_windows(std::uint64_t sample_count);

// The window's samples, with zeros appended up to one second when it is shorter.
std::vector<std::int16_t> window_samples(std::span<const std::int16_t> samples, SampleWindow window);

}  // namespace zuvo
