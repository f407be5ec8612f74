// The preservation proof's sample comparisons on one core: one hour of kept timeline
// compared range by range, and one-second word windows found within 50 ms.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string_view>
#include <vector>

#include "video/preservation/pcm_window_comparison.h"

namespace zuvo::bench {
namespace {

constexpr double kPreservationDefaultSeconds = 3600;
// With the cut this makes a 10 s period, so range i starts at exactly i * 10 s, and its start and
// its 152,000 samples fall on whole sample positions.
constexpr double kKeptRangeSeconds = 9.5;
constexpr double kCutSeconds = 0.5;

int preservation_usage() {
  std::fprintf(stderr, "usage: zuvo_bench preservation-comparison [--seconds N]\n");
  return 2;
}

double seconds_since(std::chrono::steady_clock::time_point started) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

}  // namespace

int run_preservation_comparison(int argc, char** argv) {
  double kept_seconds = kPreservationDefaultSeconds;
  if (argc == 2 && std::string_view(argv[0]) == "--seconds") {
    kept_seconds = std::strtod(argv[1], nullptr);
  } else if (argc != 0) {
    return preservation_usage();
  }
  // Written as a negation so that NaN is refused too; text that is not a number reads as 0 and
  // fails here. A shorter length would give no range at all.
  if (!(kept_seconds >= kKeptRangeSeconds)) return preservation_usage();

  // Speech-loud noise for the source; the output holds its kept ranges, 0.5 s cut between each.
  const auto ranges_count = static_cast<std::size_t>(kept_seconds / kKeptRangeSeconds);
  // The default 3600 s holds 378 whole ranges (3600 / 9.5 = 378.9, cut down), so 3591 s are kept
  // out of a 3780 s source of 60,480,000 samples.
  const auto source_samples =
      static_cast<std::size_t>(static_cast<double>(ranges_count) * (kKeptRangeSeconds + kCutSeconds) * 16000);
  std::mt19937 random(2026);
  std::uniform_int_distribution<int> level(-8000, 8000);
  std::vector<std::int16_t> source(source_samples);
  for (auto& sample : source) sample = static_cast<std::int16_t>(level(random));
  std::vector<ClipRange> kept;
  std::vector<std::int16_t> output;
  for (std::size_t i = 0; i < ranges_count; ++i) {
    const double start = static_cast<double>(i) * (kKeptRangeSeconds + kCutSeconds);
    kept.push_back({start, start + kKeptRangeSeconds});
    const auto from = source.begin() + static_cast<std::ptrdiff_t>(start * 16000);
    output.insert(output.end(), from, from + static_cast<std::ptrdiff_t>(kKeptRangeSeconds * 16000));
  }
  const double timeline_seconds = static_cast<double>(output.size()) / 16000;

  const auto timeline_started = std::chrono::steady_clock::now();
  const auto timeline = compare_retained_timeline(source, output, kept, PreservationMode::automatic_cuts);
  const double timeline_time = seconds_since(timeline_started);
  if (!timeline || timeline->size() != kept.size()) {
    std::fprintf(stderr, "preservation-comparison: the timeline did not compare\n");
    return 1;
  }

  // One-second windows, one per kept second, each expected 30 ms from where it lies.
  std::size_t windows = 0;
  std::size_t passed = 0;
  const auto windows_started = std::chrono::steady_clock::now();
  double output_position = 0;
  for (const ClipRange& range : kept) {
    // At least half a second stays free at both ends of the range, so a window shifted by 30 ms
    // still lies in its kept sound. The range from 0 to 9.5 s gives starts 0.5 to 7.5, eight
    // windows.
    for (double at = range.start_seconds + 0.5; at + 1.5 <= range.end_seconds; at += 1.0) {
      // In the second range, at = 10.5 s in the source lies at 9.5 + 0.5 = 10.0 s in the output,
      // and 10.03 s is passed as the expected place.
      const auto check = compare_pcm_window(source, output, kWordWindowMinSamples, at, at + 1.0,
                                            output_position + (at - range.start_seconds) + 0.03);
      windows += 1;
      // A comparison that returns nothing counts as a window that did not pass.
      passed += check && check->passed;
    }
    output_position += range.end_seconds - range.start_seconds;
  }
  const double windows_time = seconds_since(windows_started);

  std::printf("retained timeline: %.0f s kept in %zu ranges compared in %.3f s (%.0fx real time)\n",
              timeline_seconds, kept.size(), timeline_time, timeline_seconds / timeline_time);
  // Each window is one second long, so their number is also the seconds of sound compared.
  std::printf("word windows: %zu one-second windows (%zu passed) in %.3f s (%.0fx real time)\n", windows, passed,
              windows_time, static_cast<double>(windows) / windows_time);
  return passed == windows ? 0 : 1;
}

}  // namespace zuvo::bench
