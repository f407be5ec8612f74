// The filter graph of a caption render: every card overlaid on the source during its
// window, then the optional sound-effect mix and speed change. Pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "captions/caption_plan.h"
#include "video/args/audio_effect.h"
#include "video/args/caption_canvas.h"
#include "video/media/picture_pacing.h"

namespace zuvo {

inline constexpr std::string_view kCaptionedVideoLabel = "[outv]";
inline constexpr std::string_view kSpeedVideoLabel = "[speed_v]";
inline constexpr std::string_view kSpeedAudioLabel = "[speed_a]";
inline constexpr std::string_view kSourceAudioStream = "0:a:0";
// FFmpeg inputs after the source: the first card, then the other cards' sequence.
inline constexpr std::size_t kFirstCardInput = 1;
inline constexpr std::size_t kCardSequenceInput = 2;

// Inputs the cards take: none, the first card alone, or it and the sequence of the others.
std::size_t caption_card_input_count(std::size_t card_count);

// Cards are laid out and drawn in square pixels, `laid_out` wide; a picture stored with other
// pixels (DV widescreen's 720 for 1024 shown) is `picture` wide, and takes every card narrowed
// to its pixels and placed where its laid-out place falls, so letters keep their shape on screen.
struct CardWidths {
  std::uint32_t laid_out = 0;
  std::uint32_t picture = 0;
  bool narrowed() const { return laid_out != picture; }
};

// The base chain (timestamps from zero, the display rotation baked in, the optional canvas's
// size, the pictures paced by `pacing` so each card is decided at every output picture, also
// over a still that lasts seconds), then per card a time-windowed overlay: the first card
// from its own input converted to RGBA, the others from one image sequence split into one
// output per card (see caption_card_sequence.h). Ends in "[captioned]format=yuv420p[outv]".
// A plan without cards passes the base chain straight to [captioned].
std::string build_caption_overlay_graph(const std::vector<CaptionCard>& cards, std::int16_t rotation_degrees,
                                        const std::optional<CaptionCanvas>& canvas, const PicturePacing& pacing,
                                        CardWidths widths = {});

struct CaptionAudioAndSpeed {
  std::vector<AudioEffect> effects;
  std::size_t card_count = 0;
  double playback_speed = 1.0;
  // How the captioned pictures are paced again after a speed change: at the output's rate,
  // the picture already held.
  PicturePacing speed_pacing;
  bool source_has_audio = false;
};

// What the render appends to the overlay graph: with effects ";" and the mix into
// [mixed_audio] (effect inputs numbered after the cards' inputs); at a speed other than 1 the
// video branch into [speed_v] and, with source audio, the tempo branch into [speed_a].
std::string caption_audio_and_speed_branches(const CaptionAudioAndSpeed& shape);

}  // namespace zuvo
