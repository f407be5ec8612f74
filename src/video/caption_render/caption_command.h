// The one FFmpeg run of a caption render: the source with its decoder, the card images,
// the sound effects, the graph, the maps, the encoder, the audio and the output.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/async.h"
#include "base/result.h"
#include "platform/child_process.h"
#include "video/acceleration/acceleration_report.h"
#include "video/args/time_range.h"
#include "video/encoding/encoder_selector.h"

namespace zuvo {

struct EngineContext;

inline constexpr std::string_view kCaptionAudioBitRate = "160k";

// Decided before anything runs.
struct CaptionCommandPlan {
  // In plan order. The first is FFmpeg input 1; the others are read through `card_sequence`.
  std::vector<std::filesystem::path> card_images;
  // The folder where link_card_sequence linked the cards after the first (input 2).
  std::filesystem::path card_sequence;
  // Resolved, in request order, after the cards.
  std::vector<std::filesystem::path> effect_inputs;
  // "-filter_complex" and the graph, or "-filter_complex_script" and its file.
  std::vector<std::string> graph_args;
  // The cards' rate as FFmpeg reads it: exactly the rate the source's pictures are paced at,
  // so each overlay meets its card's frames at the times of the pictures it lays them on. A
  // card's rate a hair off the pictures' ("29.970030" under 30000/1001) had every overlay copy
  // every picture, as it could not tell the card would outlast it.
  std::string output_rate;
  std::uint64_t output_width = 0;
  std::uint64_t output_height = 0;
  double playback_speed = 1.0;
  bool source_has_audio = false;
  bool copy_audio = false;
  // "aac", or "alac" for a .mov output.
  std::string audio_codec = "aac";
  double source_duration_seconds = 0;
  RenderQuality quality = RenderQuality::draft;
  std::filesystem::path output;
};

// After the source input: the first card, the other cards as one image sequence,
// both at the output rate on one thread, then each effect.
std::vector<std::string> caption_image_and_effect_inputs(const CaptionCommandPlan& plan);
// "-filter_complex_threads 1", the graph, then the maps: [outv] or [speed_v]; with source
// audio [mixed_audio] or 0:a:0 at speed 1, else [speed_a].
std::vector<std::string> caption_graph_and_maps(const CaptionCommandPlan& plan);
// After the video encoder: the audio codec (none without source audio), "+faststart",
// "-t" the source duration over the speed, "-y" and the output (a partial file of the call's).
std::vector<std::string> caption_audio_and_output(const CaptionCommandPlan& plan);

struct CaptionCommand {
  platform::ChildCommand command;
  // The source's decode record, for the acceleration report.
  InputAcceleration source_decode;
  EncoderChoice encoder;
};

// The whole command. Probes the source's decoder and asks for the process's encoder,
// so it suspends. `input_label` is the source path as the request gave it.
Task<Result<CaptionCommand>> build_caption_command(const EngineContext& context, std::string input_label,
                                                   std::filesystem::path source, CaptionCommandPlan plan);

}  // namespace zuvo
