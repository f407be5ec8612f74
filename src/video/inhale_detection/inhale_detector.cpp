/*
 * Finds stretches of sound that may be breaths: loud enough, noisy rather than pitched, and of
 * plausible length. Samples are cut into fixed frames, and each is measured for energy, zero
 * crossings and periodicity. A reference level taken from the whole recording then sets the energy
 * threshold, so measuring must finish before any frame can be judged. Neighbouring frames that
 * pass are joined into runs, and runs within the length limits become candidates with a text of
 * evidence.
 */
#include "video/inhale_detection/inhale_detector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

namespace zuvo {
namespace {

constexpr std::size_t kFrameSamples = 320;
// Must agree with kFrameSamples: 320 samples in 0.02 seconds means 16000 samples per second, and
// input at another rate would give wrong times.
constexpr double kFrameSeconds = 0.02;
constexpr std::array<std::size_t, 8> kLags = {16, 24, 32, 48, 64, 80, 96, 128};
constexpr double kEnergyFloor = 1e-12;
constexpr double kVoicedPeriodicity = 0.65;
constexpr double kQuietDbfs = -55;
constexpr double kCandidatePeriodicity = 0.55;
// In frames, so 65 is 1.3 seconds.
constexpr std::size_t kLongestRun = 65;

// Energy must reach the higher of two levels: below_reference dB under the recording's reference,
// and floor_dbfs. min_run counts frames, so 6 is 0.12 seconds.
struct Setting {
  double below_reference;
  double floor_dbfs;
  double min_zero_crossing_rate;
  std::size_t min_run;
};

Setting setting_of(Sensitivity sensitivity) {
  if (sensitivity == Sensitivity::balanced) return {18, -48, 0.08, 6};
  return {12, -40, 0.12, 8};
}

// Sums run in index order (no reassociation), so values at the thresholds match the definition.
InhaleFrame measure_frame(const double* x, std::size_t n) {
  InhaleFrame frame;
  double squares = 0;
  for (std::size_t i = 0; i < n; ++i) squares += x[i] * x[i];
  // The floor keeps the logarithm finite: a silent frame reads -120 dBFS.
  frame.energy_dbfs = 10.0 * std::log10(std::max(squares / static_cast<double>(n), kEnergyFloor));
  std::size_t crossings = 0;
  for (std::size_t i = 1; i < n; ++i) {
    // Zero counts as positive, so digital silence has no crossings.
    if ((x[i - 1] >= 0) != (x[i] >= 0)) ++crossings;
  }
  frame.zero_crossing_rate = static_cast<double>(crossings) / static_cast<double>(n);
  double best = 0;
  for (const std::size_t lag : kLags) {
    // Short final frames skip the longer lags, so that over half the samples overlap. A full frame
    // uses every lag, since 128 is under 160; one of 100 samples stops at 48, and one under 34
    // uses none and keeps periodicity 0.
    if (lag >= n / 2) continue;
    double product = 0;
    double head = 0;
    double tail = 0;
    for (std::size_t i = 0; i + lag < n; ++i) {
      product += x[i] * x[i + lag];
      head += x[i] * x[i];
      tail += x[i + lag] * x[i + lag];
    }
    // Normalised correlation, near 1 for a repeating wave and low for noise, whatever the
    // loudness. The absolute value lets a lag of half a period count as well.
    const double score = std::abs(product) / std::max(std::sqrt(head * tail), kEnergyFloor);
    best = std::max(best, score);
  }
  frame.periodicity = best;
  return frame;
}

// Takes the upper quartile of the voiced frames' energies, so that pauses and quiet speech don't
// pull the reference down. Without voiced frames it uses those above -55 dBFS, and failing that
// -55 itself.
double reference_level(const std::vector<InhaleFrame>& frames) {
  std::vector<double> energies;
  for (const auto& frame : frames) {
    if (frame.periodicity > kVoicedPeriodicity && frame.energy_dbfs > kQuietDbfs) energies.push_back(frame.energy_dbfs);
  }
  if (energies.empty()) {
    for (const auto& frame : frames) {
      if (frame.energy_dbfs > kQuietDbfs) energies.push_back(frame.energy_dbfs);
    }
  }
  if (energies.empty()) return kQuietDbfs;
  std::sort(energies.begin(), energies.end());
  // The index stays below the size: 1 value picks index 0, and 10 pick index 7.
  return energies[3 * energies.size() / 4];
}

std::string one_decimal(double value) {
  std::array<char, 64> text{};
  std::snprintf(text.data(), text.size(), "%.1f", value);
  return text.data();
}

Candidate candidate_of(const std::vector<InhaleFrame>& frames, std::size_t first, std::size_t last,
                       double reference) {
  double peak = frames[first].energy_dbfs;
  for (std::size_t i = first; i <= last; ++i) peak = std::max(peak, frames[i].energy_dbfs);
  Candidate candidate;
  candidate.start_seconds = kFrameSeconds * static_cast<double>(first);
  // The end is exclusive: frames 10 to 15 span 0.20 to 0.32 seconds.
  candidate.end_seconds = kFrameSeconds * static_cast<double>(last + 1);
  candidate.evidence = "Suspected noise-like breath: low periodicity/high zero-crossing burst, " + one_decimal(peak) +
                       " dBFS frame RMS, reference " + one_decimal(reference) +
                       " dBFS. Could also be an unvoiced consonant or background noise; listen before deciding. "
                       "Acoustic frame edges are not safe speech-cut boundaries.";
  return candidate;
}

}  // namespace

std::vector<InhaleFrame> inhale_frames(std::span<const std::int16_t> samples) {
  std::vector<InhaleFrame> frames;
  std::array<double, kFrameSamples> x{};
  for (std::size_t start = 0; start < samples.size(); start += kFrameSamples) {
    const std::size_t n = std::min(kFrameSamples, samples.size() - start);
    for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<double>(samples[start + i]) / 32768.0;
    // The buffer is reused, so after a short last frame it still holds older samples past n;
    // passing n keeps them out.
    frames.push_back(measure_frame(x.data(), n));
  }
  return frames;
}

InhaleAnalysis detect_inhales(std::span<const std::int16_t> samples, Sensitivity sensitivity) {
  const Setting setting = setting_of(sensitivity);
  const std::vector<InhaleFrame> frames = inhale_frames(samples);
  InhaleAnalysis analysis;
  analysis.frames_analyzed = frames.size();
  analysis.reference_dbfs = reference_level(frames);
  // With balanced settings a reference of -20 gives -38, while -40 would give -58 and is raised to
  // -48.
  analysis.threshold_dbfs = std::max(analysis.reference_dbfs - setting.below_reference, setting.floor_dbfs);

  const auto is_candidate = [&](const InhaleFrame& frame) {
    return frame.energy_dbfs >= analysis.threshold_dbfs &&
           frame.zero_crossing_rate >= setting.min_zero_crossing_rate && frame.periodicity < kCandidatePeriodicity;
  };
  const auto close_run = [&](std::size_t first, std::size_t last) {
    // Counts bridged gap frames too, since only the run's ends are kept.
    const std::size_t length = last - first + 1;
    if (length >= setting.min_run && length <= kLongestRun) {
      analysis.candidates.push_back(candidate_of(frames, first, last, analysis.reference_dbfs));
    }
  };
  // An open run: its first and last candidate frames. One gap frame after the last leaves it open.
  std::optional<std::pair<std::size_t, std::size_t>> run;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (is_candidate(frames[i])) {
      if (run) {
        run->second = i;
      } else {
        run.emplace(i, i);
      }
    } else if (run && i - run->second >= 2) {
      close_run(run->first, run->second);
      run.reset();
    }
  }
  // A run still open when the samples end has met no closing gap, so it is closed here.
  if (run) close_run(run->first, run->second);
  return analysis;
}

}  // namespace zuvo
