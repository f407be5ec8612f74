#include "video/caption_render/caption_overlay_graph.h"

#include "video/audio_mix/effects_mix_graph.h"
#include "video/ffmpeg_numbers.h"
#include "video/keep_range/filter_graphs.h"

namespace zuvo {

std::string build_caption_overlay_graph(const std::vector<CaptionCard>& cards, std::int16_t rotation_degrees,
                                        const std::optional<CaptionCanvas>& canvas) {
  std::string graph = "[0:v]setpts=PTS-STARTPTS" + input_rotation_filter(rotation_degrees);
  if (canvas) {
    graph += ",scale=" + std::to_string(canvas->width.value) + ":" + std::to_string(canvas->height.value) +
             ",fps=" + std::to_string(canvas->fps.value) + ",setsar=1";
  }
  // Without cards nothing would write [captioned]; FFmpeg refuses a graph with a dangling label.
  graph += cards.empty() ? ",format=yuv420p[captioned]" : ",format=yuv420p[base0]";
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const CaptionCard& card = cards[i];
    const std::string index = std::to_string(i);
    const std::string label = i + 1 == cards.size() ? "captioned" : "base" + std::to_string(i + 1);
    graph += ";[" + std::to_string(i + 1) + ":v]format=rgba[card" + index + "]";
    graph += ";[base" + index + "][card" + index + "]overlay=x=" + std::to_string(card.overlay_x) +
             ":y=" + std::to_string(card.overlay_y) + ":enable='gte(t," + ffmpeg_seconds(card.start_seconds) +
             ")*lt(t," + ffmpeg_seconds(card.end_seconds) + ")':eof_action=repeat:shortest=0[" + label + "]";
  }
  graph += ";[captioned]format=yuv420p";
  graph += kCaptionedVideoLabel;
  return graph;
}

std::string caption_audio_and_speed_branches(const CaptionAudioAndSpeed& shape) {
  std::string out;
  if (!shape.effects.empty()) out += ";" + effects_mix_graph(shape.effects, shape.card_count + 1);
  if (shape.playback_speed != 1.0) {
    out += ";" + std::string(kCaptionedVideoLabel) + speed_video_filter(shape.playback_speed, shape.output_fps) +
           std::string(kSpeedVideoLabel);
    if (shape.source_has_audio) {
      const std::string source = shape.effects.empty() ? "[" + std::string(kSourceAudioStream) + "]"
                                                       : std::string(kMixedAudioLabel);
      out += ";" + source + atempo_chain(shape.playback_speed) + std::string(kSpeedAudioLabel);
    }
  }
  return out;
}

}  // namespace zuvo
