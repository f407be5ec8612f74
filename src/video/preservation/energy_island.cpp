/*
 * Decides by loudness and by two transcripts whether a span stands apart from the speech around
 * it. The times and words are tested first, then the level of the span is compared with that of a
 * short window around each edge. Input that cannot be judged, such as an empty transcript, gives
 * false.
 */
#include "video/preservation/energy_island.h"

#include <cmath>

#include "video/preservation/pcm_window_comparison.h"
#include "video/transcript/word_keys.h"

namespace zuvo {
namespace {

constexpr double kIslandEdgeClearanceSeconds = 0.02;
constexpr double kIslandLongestSeconds = 2.0;
// 20 ms of samples centred on each edge.
constexpr std::int64_t kIslandEdgeHalfSamples = 160;
constexpr double kIslandSpanFloor = 0.01;
constexpr double kIslandEdgeCeiling = 0.0178;

// Only a word's start counts, and the end is exclusive: a word beginning exactly at end belongs to
// what follows.
bool a_word_starts_inside(std::span<const TranscriptWord> words, double start, double end) {
  for (const TranscriptWord& word : words) {
    if (!is_filler_word(word.normalized) && start <= word.start_seconds && word.start_seconds < end) return true;
  }
  return false;
}

// Root mean square of samples [from, to) on the scale of 1.0 for full range.
double island_level(std::span<const std::int16_t> samples, std::int64_t from, std::int64_t to) {
  // The callers must pass to > from, since the sum is divided by the count.
  double sum = 0;
  for (std::int64_t i = from; i < to; ++i) {
    const double value = samples[static_cast<std::size_t>(i)] / 32768.0;
    sum += value * value;
  }
  return std::sqrt(sum / static_cast<double>(to - from));
}

}  // namespace

bool isolated_energy_island(std::span<const TranscriptWord> first_pass, std::span<const TranscriptWord> second_pass,
                            std::span<const std::int16_t> samples, double start, double end) {
  const double audio_seconds = static_cast<double>(samples.size()) / 16000.0;
  if (!std::isfinite(start) || !std::isfinite(end) || !(end > start) || end - start > kIslandLongestSeconds ||
      start < kIslandEdgeClearanceSeconds || first_pass.empty() || second_pass.empty() ||
      end + kIslandEdgeClearanceSeconds > audio_seconds) {
    return false;
  }
  if (a_word_starts_inside(first_pass, start, end) || a_word_starts_inside(second_pass, start, end)) return false;
  const auto a = sample_index_at(start);
  const auto b = sample_index_at(end);
  // Rounding can put both edges of a very short span on one sample, which would leave nothing to
  // average.
  if (!a || !b || *b <= *a) return false;
  // The clearance above keeps both edge windows inside the audio; checked again for safety.
  const auto count = static_cast<std::int64_t>(samples.size());
  if (*a - kIslandEdgeHalfSamples < 0 || *b + kIslandEdgeHalfSamples > count) return false;

  const double span = island_level(samples, *a, *b);
  const double leading = island_level(samples, *a - kIslandEdgeHalfSamples, *a + kIslandEdgeHalfSamples);
  const double trailing = island_level(samples, *b - kIslandEdgeHalfSamples, *b + kIslandEdgeHalfSamples);
  // A span level of 0.04 needs edges below 0.01, so the quarter decides; at 0.1 the quarter is
  // 0.025 and the ceiling of 0.0178 decides.
  return span > kIslandSpanFloor && leading < kIslandEdgeCeiling && trailing < kIslandEdgeCeiling &&
         leading < span / 4 && trailing < span / 4;
}

}  // namespace zuvo
