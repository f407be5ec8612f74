/*
 * Looks for a stretch of source samples in the output and measures how exactly it is repeated
 * there. compare_pcm_window turns seconds into sample indices, chooses an offset near the expected
 * one by a thinned search, then measures the error at that offset over the full window.
 * compare_retained_timeline does this for the kept ranges in order, carrying the output position
 * forward. In both, an empty optional means that nothing could be compared, while a check with
 * passed false means that the samples differ.
 */
#include "video/preservation/pcm_window_comparison.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "video/inhale_detection/pcm_wav.h"

namespace zuvo {
namespace {

constexpr double kSamplesPerSecond = kSpeechSampleRate;
// 50 ms each way.
constexpr std::int64_t kAlignmentReachSamples = 800;
constexpr std::int64_t kCoarseStride = 64;
// Mean squared source sample (raw units) a word window needs to count as evidence.
constexpr std::int64_t kWindowEnergyGate = 900;
constexpr double kSeamMarginSeconds = 0.02;
constexpr double kTimelineRangeSlackSeconds = 0.1;
constexpr double kTimelineLengthToleranceSeconds = 0.04;
constexpr std::size_t kHumanSelectionMinSamples = 32;

// The 64-bit type is needed: samples of 32767 and -32768 differ by 65535, whose square,
// 4294836225, does not fit in 32 bits.
std::int64_t squared_difference(std::int16_t a, std::int16_t b) {
  const std::int64_t difference = std::int64_t{a} - std::int64_t{b};
  return difference * difference;
}

// The earliest output offset in [first, last] with the smallest sum of squared differences
// over every 64th sample. Offsets run in the inner loop, over contiguous output samples.
std::int64_t coarse_best_offset(std::span<const std::int16_t> source, std::span<const std::int16_t> output,
                                std::int64_t window_start, std::int64_t length, std::int64_t first,
                                std::int64_t last) {
  // One sum per offset, at most 1601 of them for 800 samples each way. The caller keeps last +
  // length within the output, so the highest index read below, last + length - 1, stays inside it.
  std::vector<std::int64_t> sums(static_cast<std::size_t>(last - first + 1), 0);
  for (std::int64_t k = 0; k * kCoarseStride <= length - 1; ++k) {
    const std::int16_t value = source[static_cast<std::size_t>(window_start + k * kCoarseStride)];
    const std::int16_t* candidates = output.data() + first + k * kCoarseStride;
    for (std::size_t i = 0; i < sums.size(); ++i) sums[i] += squared_difference(value, candidates[i]);
  }
  const auto best = std::min_element(sums.begin(), sums.end());  // the first of equal minima
  return first + (best - sums.begin());
}

// Compares sums instead of dividing. The gate of 900 is a root mean square of 30 raw units, so a
// window of 8000 samples needs an energy of 7200000.
bool window_loud_enough(std::span<const std::int16_t> window) {
  std::int64_t energy = 0;
  for (const std::int16_t sample : window) energy += std::int64_t{sample} * sample;
  return energy >= kWindowEnergyGate * static_cast<std::int64_t>(window.size());
}

}  // namespace

std::optional<std::int64_t> sample_index_at(double seconds) {
  const double scaled = seconds * kSamplesPerSecond;
  // Far beyond any audio, and safely inside the range llround handles.
  if (!std::isfinite(scaled) || std::fabs(scaled) > 1e15) return std::nullopt;
  return std::llround(scaled);  // half away from zero
}

std::optional<TimingCheck> compare_pcm_window(std::span<const std::int16_t> source,
                                              std::span<const std::int16_t> output, std::size_t min_samples,
                                              double source_start, double source_end, double expected_output_start) {
  // Written as a negation so that NaN is turned away too.
  if (!(source_end > source_start)) return std::nullopt;
  const auto w = sample_index_at(source_start);
  const auto v = sample_index_at(source_end);
  const auto h = sample_index_at(expected_output_start);
  // A window before the audio's start cannot be read either.
  if (!w || !v || !h || *w < 0 || *v < *w || *v > static_cast<std::int64_t>(source.size())) return std::nullopt;
  const std::int64_t length = *v - *w;
  if (length < 1 || length < static_cast<std::int64_t>(min_samples) ||
      static_cast<std::int64_t>(output.size()) < length) {
    return std::nullopt;
  }
  // The reach is clipped so that the whole window fits in the output at each offset tried. An
  // expected start at sample 500 gives offsets 0 to 1300 if the output is long enough; an expected
  // start too far past the end leaves first above last, and so no result.
  const std::int64_t first = std::max<std::int64_t>(*h - kAlignmentReachSamples, 0);
  const std::int64_t last =
      std::min<std::int64_t>(*h + kAlignmentReachSamples, static_cast<std::int64_t>(output.size()) - length);
  if (first > last) return std::nullopt;

  const auto window = source.subspan(static_cast<std::size_t>(*w), static_cast<std::size_t>(length));
  // The value of min_samples also switches the loudness gate on. Human selections pass 32 and skip
  // it, so a quiet or silent passage can still be compared there.
  if (min_samples == kWordWindowMinSamples && !window_loud_enough(window)) return std::nullopt;
  const std::int64_t offset = coarse_best_offset(source, output, *w, length, first, last);

  std::int64_t source_energy = 0;
  std::int64_t difference_energy = 0;
  std::int64_t largest = 0;
  const auto found = output.subspan(static_cast<std::size_t>(offset), window.size());
  for (std::size_t i = 0; i < window.size(); ++i) {
    const std::int64_t difference = std::int64_t{window[i]} - std::int64_t{found[i]};
    source_energy += std::int64_t{window[i]} * window[i];
    difference_energy += difference * difference;
    largest = std::max(largest, difference < 0 ? -difference : difference);
  }
  TimingCheck check;
  check.source_start = source_start;
  check.source_end = source_end;
  check.output_start = static_cast<double>(offset) / kSamplesPerSecond;
  // A silent window gets this far only when the gate above did not apply. The ratio would divide
  // by zero, so an equally silent output counts as exact and anything else as the largest error.
  if (source_energy == 0) {
    check.relative_error = difference_energy == 0 ? 0.0 : std::numeric_limits<double>::max();
  } else {
    check.relative_error = static_cast<double>(difference_energy) / static_cast<double>(source_energy);
  }
  check.max_sample_error = static_cast<std::int32_t>(largest);
  // Both limits are needed, as a long loud window can hide a single wrong sample. For 8000 samples
  // of level 3000 the source energy is 7.2e10; one sample off by 100 gives a ratio near 1.4e-7,
  // which passes, but 100 exceeds the limit of 32.
  check.passed = check.relative_error <= kTimingCheckMaxRelativeError &&
                 check.max_sample_error.value <= kTimingCheckMaxSampleError;
  return check;
}

std::optional<std::vector<TimingCheck>> compare_retained_timeline(std::span<const std::int16_t> source,
                                                                  std::span<const std::int16_t> output,
                                                                  std::span<const ClipRange> kept_ranges,
                                                                  PreservationMode mode) {
  const bool human = mode == PreservationMode::human_selections;
  const double source_seconds = static_cast<double>(source.size()) / kSamplesPerSecond;
  double output_position = 0;
  double previous_end = 0;
  std::vector<TimingCheck> checks;
  for (const ClipRange& range : kept_ranges) {
    const double c = range.start_seconds;
    const double d = range.end_seconds;
    // Ranges may touch but not overlap or go backwards. As previous_end starts at 0, a negative
    // start is refused as well.
    if (!std::isfinite(c) || !std::isfinite(d) || !(c < d) || c < previous_end) return std::nullopt;
    if (d > source_seconds + kTimelineRangeSlackSeconds) return std::nullopt;
    // Samples next to a join are left out. A human selection may be very short, so its margin is
    // at most a quarter of it: a range of 0.04 s gives up 0.01 s at each end and keeps 0.02 s, or
    // 320 samples.
    const double margin = human ? std::min((d - c) / 4, kSeamMarginSeconds) : kSeamMarginSeconds;
    // A range may end up to 0.1 s past the last source sample, so its end is brought back before
    // the margin comes off. The minimum applies to what remains: an automatic cut's range needs
    // about 0.54 s to leave 0.5 s.
    auto check = compare_pcm_window(source, output, human ? kHumanSelectionMinSamples : kWordWindowMinSamples,
                                    c + margin, std::min(d, source_seconds) - margin, output_position + margin);
    if (!check) return std::nullopt;
    checks.push_back(*check);
    output_position += d - c;
    previous_end = d;
  }
  const double output_seconds = static_cast<double>(output.size()) / kSamplesPerSecond;
  // The windows say nothing about audio after the last range, and each may be found up to 50 ms
  // away. The total length catches an output with material added or missing beyond 0.04 s.
  if (std::fabs(output_seconds - output_position) > kTimelineLengthToleranceSeconds) return std::nullopt;
  return checks;
}

Json timing_check_json(const TimingCheck& check) {
  Json value = Json::object();
  value["passed"] = check.passed;
  value["source_start"] = finite_or_null(check.source_start);
  value["source_end"] = finite_or_null(check.source_end);
  value["output_start"] = finite_or_null(check.output_start);
  value["relative_error"] = finite_or_null(check.relative_error);
  value["max_sample_error"] = check.max_sample_error.value;
  return value;
}

}  // namespace zuvo
