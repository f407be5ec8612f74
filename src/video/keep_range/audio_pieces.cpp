/*
 * Turns kept time ranges into whole-sample pieces and gives the gains of their fades. Fades come
 * in seconds from edge_fades or join_fades, one entry per range, and plan_audio_pieces rounds them
 * to samples along with the ranges.
 */
#include "video/keep_range/audio_pieces.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zuvo {
namespace {

std::int64_t samples_at(double seconds, std::uint32_t sample_rate) {
  return static_cast<std::int64_t>(std::llround(seconds * sample_rate));
}

}  // namespace

std::vector<AudioPiece> plan_audio_pieces(std::span<const ClipRange> ranges, std::span<const PieceFades> fades,
                                          FadeShape shape, std::uint32_t sample_rate) {
  std::vector<AudioPiece> pieces;
  pieces.reserve(ranges.size());
  double output_seconds = 0;
  std::int64_t source_floor = 0;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const ClipRange& range = ranges[i];
    const std::int64_t output_start = samples_at(output_seconds, sample_rate);
    output_seconds += range.end_seconds - range.start_seconds;
    AudioPiece piece;
    // A difference of rounded running totals, so rounding errors do not add up. Three ranges of
    // 0.48 samples end at 0.48, 0.96 and 1.44, giving lengths 0, 1 and 0.
    piece.length = samples_at(output_seconds, sample_rate) - output_start;
    // A range from 0.6 to 1.4 samples starts at 1 with length 1, so a next range starting at 1.4
    // moves from 1 to 2.
    piece.source_start = std::max(samples_at(range.start_seconds, sample_rate), source_floor);
    source_floor = piece.source_start + piece.length;
    piece.shape = shape;
    if (i < fades.size()) {
      piece.fade_in = std::min(samples_at(fades[i].in_seconds, sample_rate), piece.length);
      piece.fade_out = std::min(samples_at(fades[i].out_seconds, sample_rate), piece.length);
    }
    pieces.push_back(piece);
  }
  return pieces;
}

std::vector<PieceFades> edge_fades(std::span<const ClipRange> ranges, double fade_seconds) {
  std::vector<PieceFades> out;
  out.reserve(ranges.size());
  for (const auto& range : ranges) {
    // A 0.06 s range asked for 0.05 s fades gets 0.03 s at each end; a negative result becomes 0.
    const double fade = std::max(0.0, std::min(fade_seconds, (range.end_seconds - range.start_seconds) / 2));
    out.push_back({fade, fade});
  }
  return out;
}

std::vector<PieceFades> join_fades(std::span<const double> crossfade_seconds) {
  std::vector<PieceFades> out(crossfade_seconds.size() + 1);
  for (std::size_t k = 0; k < crossfade_seconds.size(); ++k) {
    out[k].out_seconds = crossfade_seconds[k];
    out[k + 1].in_seconds = crossfade_seconds[k];
  }
  return out;
}

// FFmpeg's two fades, sample for sample: `afade` hsin rises from 0 at its first sample and
// starts its fall at 1; `acrossfade` without overlap falls to 0 at its last sample.
double fade_in_gain(FadeShape shape, std::int64_t index, std::int64_t count) {
  // The count must be above zero. For 4 samples the linear gains are 0, 0.25, 0.5 and 0.75.
  const double x = static_cast<double>(index) / static_cast<double>(count);
  if (shape == FadeShape::join_linear) return x;
  return (1 - std::cos(x * std::numbers::pi)) / 2;
}

double fade_out_gain(FadeShape shape, std::int64_t index, std::int64_t count) {
  // For 4 samples: 0.75, 0.5, 0.25 and 0, whereas the curve below gives 1, 0.85, 0.5 and 0.15.
  if (shape == FadeShape::join_linear) return static_cast<double>(count - 1 - index) / static_cast<double>(count);
  const double x = static_cast<double>(count - index) / static_cast<double>(count);
  return (1 - std::cos(x * std::numbers::pi)) / 2;
}

std::int64_t source_frames_needed(std::span<const AudioPiece> pieces) {
  // Starts never fall before the previous piece's end, so the last piece reaches furthest.
  return pieces.empty() ? 0 : pieces.back().source_start + pieces.back().length;
}

}  // namespace zuvo
