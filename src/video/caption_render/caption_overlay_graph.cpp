#include "video/caption_render/caption_overlay_graph.h"

#include <cmath>

#include "video/audio_mix/effects_mix_graph.h"
#include "video/caption_render/caption_card_sequence.h"
#include "video/ffmpeg/ffmpeg_numbers.h"
#include "video/ffmpeg/retiming_filters.h"
#include "video/ffmpeg/rotation_filter.h"

namespace zuvo {
namespace {

// A card's size narrowed to the picture's pixels, its height kept.
std::string narrowed_size(CardWidths widths) {
  return "w='round(iw*" + std::to_string(widths.picture) + "/" + std::to_string(widths.laid_out) + ")':h=ih";
}

// Where a card laid out at `x` goes on the picture.
std::int64_t picture_x(std::uint32_t x, CardWidths widths) {
  if (!widths.narrowed()) return x;
  return std::llround(static_cast<double>(x) * widths.picture / widths.laid_out);
}

// The cards after the first come from one image sequence, each frame routed to its own
// output: one decoder and one scaler for them all, the scaler following each card's size
// (the input passes size changes on, "-reinit_filter 0"). The frames are stamped before the
// video's start so that each overlay learns its card's end before the first picture: an
// overlay whose card might still change keeps its own copy of that picture, which was one
// whole picture held per card.
std::string card_sequence_piece(std::size_t sequenced, CardWidths widths) {
  const std::string count = std::to_string(sequenced);
  const std::string scale = widths.narrowed() ? "scale=" + narrowed_size(widths) + ":eval=frame" : "scale=eval=frame";
  std::string piece = ";[" + std::to_string(kCardSequenceInput) + ":v]setpts=N-" + count + "," + scale +
                      ",format=yuva420p,select=n+1:outputs=" + count;
  for (std::size_t i = kFirstSequencedCard; i < kFirstSequencedCard + sequenced; ++i) {
    piece += "[card" + std::to_string(i) + "]";
  }
  return piece;
}

// Shown from start inclusive to end exclusive, `time` standing for the overlay's "t".
std::string card_window(const CaptionCard& card, std::string_view time) {
  return "gte(" + std::string(time) + "," + ffmpeg_seconds(card.start_seconds) + ")*lt(" + std::string(time) + "," +
         ffmpeg_seconds(card.end_seconds) + ")";
}

}  // namespace

std::size_t caption_card_input_count(std::size_t card_count) {
  return card_count <= kFirstSequencedCard ? card_count : kFirstSequencedCard + 1;
}

std::string build_caption_overlay_graph(const std::vector<CaptionCard>& cards, std::int16_t rotation_degrees,
                                        const std::optional<CaptionCanvas>& canvas, const PicturePacing& pacing,
                                        CardWidths widths) {
  std::string graph = "[0:v]setpts=PTS-STARTPTS" + input_rotation_filter(rotation_degrees);
  if (canvas) graph += ",scale=" + std::to_string(canvas->width.value) + ":" + std::to_string(canvas->height.value);
  graph += picture_pacing_filters(pacing) + picture_clock_filter(pacing);
  if (canvas) graph += ",setsar=1";
  // Without cards nothing would write [captioned]; FFmpeg refuses a graph with a dangling label.
  graph += cards.empty() ? ",format=yuv420p[captioned]" : ",format=yuv420p[base0]";
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const CaptionCard& card = cards[i];
    const std::string index = std::to_string(i);
    const std::string label = i + 1 == cards.size() ? "captioned" : "base" + std::to_string(i + 1);
    const bool sequenced = i >= kFirstSequencedCard;
    if (!sequenced) {
      graph += ";[" + std::to_string(kFirstCardInput) + ":v]format=rgba";
      if (widths.narrowed()) graph += ",scale=" + narrowed_size(widths);
      graph += "[card" + index + "]";
    }
    if (i == kFirstSequencedCard) graph += card_sequence_piece(cards.size() - kFirstSequencedCard, widths);
    // The overlay also evaluates its window at its card's own frame; a sequenced card's lies
    // before 0, where "max(t,0)" reads it as the first picture's time.
    graph += ";[base" + index + "][card" + index + "]overlay=x=" + std::to_string(picture_x(card.overlay_x, widths)) +
             ":y=" + std::to_string(card.overlay_y) + ":enable='" + card_window(card, sequenced ? "max(t,0)" : "t") +
             "':eof_action=repeat:shortest=0[" + label + "]";
  }
  graph += ";[captioned]format=yuv420p";
  graph += kCaptionedVideoLabel;
  return graph;
}

std::string caption_audio_and_speed_branches(const CaptionAudioAndSpeed& shape) {
  std::string out;
  if (!shape.effects.empty()) {
    out += ";" + effects_mix_graph(shape.effects, caption_card_input_count(shape.card_count) + 1);
  }
  if (shape.playback_speed != 1.0) {
    out += ";" + std::string(kCaptionedVideoLabel) + speed_video_filter(shape.playback_speed, shape.speed_pacing) +
           std::string(kSpeedVideoLabel);
    if (shape.source_has_audio) {
      const std::string source = shape.effects.empty() ? "[" + std::string(kSourceAudioStream) + "]"
                                                       : std::string(kMixedAudioLabel);
      // Padded to where the pictures end: `atempo` ends up to a window short.
      const auto end = shape.speed_pacing.end_seconds();
      out += ";" + source + atempo_chain(shape.playback_speed) + (end ? sound_padded_to_seconds(*end) : "") +
             std::string(kSpeedAudioLabel);
    }
  }
  return out;
}

}  // namespace zuvo
