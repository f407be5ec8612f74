// The audio of a cut in whole samples: where each kept piece starts in the decoded source,
// how long it lasts on the output and how its edges fade. Each piece's length follows the
// output clock (rounded where the pieces before it end), so the joined audio lasts exactly
// the kept time and never drifts from the picture by more than one sample.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "video/args/time_range.h"

namespace zuvo {

// hsin edge fades (FFmpeg's `afade` curve=hsin) or the linear sides of a join that
// crossfades without overlap (`acrossfade` o=0 with tri curves).
enum class FadeShape : std::uint8_t { edge_hsin, join_linear };

struct AudioPiece {
  // In sample frames of the decoded source, which starts at the file's time 0.
  std::int64_t source_start = 0;
  std::int64_t length = 0;
  std::int64_t fade_in = 0;
  std::int64_t fade_out = 0;
  FadeShape shape = FadeShape::edge_hsin;
};

// Per range: the fade at its start and at its end, in seconds.
struct PieceFades {
  double in_seconds = 0;
  double out_seconds = 0;
};

// Ranges ordered and non-overlapping. A piece's start never falls before the end of the
// piece before it, which rounding could otherwise make one sample early.
std::vector<AudioPiece> plan_audio_pieces(std::span<const ClipRange> ranges, std::span<const PieceFades> fades,
                                          FadeShape shape, std::uint32_t sample_rate);

// Edge fades: min(fade, length / 2) at both ends of every range.
std::vector<PieceFades> edge_fades(std::span<const ClipRange> ranges, double fade_seconds);
// Joins: join k fades range k out and range k + 1 in; the first start and last end stay.
std::vector<PieceFades> join_fades(std::span<const double> crossfade_seconds);

// The gain of sample `index` (0 at the fade's first sample) of a fade `count` samples long.
double fade_in_gain(FadeShape shape, std::int64_t index, std::int64_t count);
double fade_out_gain(FadeShape shape, std::int64_t index, std::int64_t count);

// Where the decoded source may stop: the end of the last piece, in sample frames.
std::int64_t source_frames_needed(std::span<const AudioPiece> pieces);

}  // namespace zuvo
