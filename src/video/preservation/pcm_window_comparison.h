// Sample-exact comparison of 16 kHz speech audio of a source and of an edited output:
// one window found within 50 ms of where it should be, or every kept range in turn.
// Samples are mono signed 16-bit; a value s stands for s / 32768.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/json.h"
#include "base/record.h"
#include "video/args/time_range.h"

namespace zuvo {

// The outcome of one window comparison; times in seconds.
struct TimingCheck {
  double source_start = 0;
  double source_end = 0;
  // The chosen output sample offset / 16000.
  double output_start = 0;
  // Squared differences over squared source samples: 0 when both are 0, the largest
  // finite double when only the source is silent.
  double relative_error = 0;
  I32 max_sample_error = 0;
  bool passed = false;

  bool operator==(const TimingCheck&) const = default;
};

// How far a validation may fall back to whole kept ranges.
enum class PreservationMode { words_only, automatic_cuts, human_selections };

inline constexpr double kTimingCheckMaxRelativeError = 1e-6;
inline constexpr std::int32_t kTimingCheckMaxSampleError = 32;
// The minimum window of a word proof and of an automatic cut's kept range (0.5 s).
inline constexpr std::size_t kWordWindowMinSamples = 8000;

// seconds * 16000 rounded half away from zero; none when not finite or far outside any audio.
std::optional<std::int64_t> sample_index_at(double seconds);

// Finds the source window [source_start, source_end] in the output within 800 samples of
// `expected_output_start`; none when the window cannot be compared (outside either audio,
// shorter than `min_samples`, or, with the 8000-sample minimum, too quiet to prove anything).
std::optional<TimingCheck> compare_pcm_window(std::span<const std::int16_t> source,
                                              std::span<const std::int16_t> output, std::size_t min_samples,
                                              double source_start, double source_end, double expected_output_start);

// One check per kept range, each found where the ranges before it end in the output;
// none when a range is unusable, a window gives none or the output's length does not add up.
std::optional<std::vector<TimingCheck>> compare_retained_timeline(std::span<const std::int16_t> source,
                                                                  std::span<const std::int16_t> output,
                                                                  std::span<const ClipRange> kept_ranges,
                                                                  PreservationMode mode);

// A generic object: keys in byte order, max_sample_error an integer.
Json timing_check_json(const TimingCheck& check);

}  // namespace zuvo
