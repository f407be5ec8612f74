// What one keep-range render will ask of FFmpeg, decided from the request and the probed
// input before anything runs: the filter graph, the streams it maps and the audio codec.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "video/keep_range/render_checks.h"
#include "video/media_info.h"

namespace zuvo {

struct KeepRangeRequest;

struct KeepRangePlan {
  CutContainer container = CutContainer::mp4;
  // One range into M4A: audio only, no video decoding or encoding.
  bool audio_context_only = false;
  bool has_audio = false;
  bool retimed = false;
  std::string filter_graph;
  // "[outv]" or "[speed_v]"; none for M4A.
  std::optional<std::string> video_label;
  // "[outa]" or "[speed_a]"; none without audio.
  std::optional<std::string> audio_label;
  // "aac" or "alac" from the output name; none without audio.
  std::optional<std::string> audio_codec;
};

// Steps that write nothing: the graph for the joins, the container's needs and the retiming.
Result<KeepRangePlan> plan_keep_range_render(const KeepRangeRequest& request, const MediaInfo& input,
                                             CutContainer container);

// The graph's arguments (filter_graph_args of the plan's graph), then the "-map" of each
// output stream.
std::vector<std::string> filter_and_map_args(const KeepRangePlan& plan, const std::vector<std::string>& graph_args);

// After the video encoder: the audio codec and bit rate, "+faststart", and the output.
// "-y" lets FFmpeg write into the partial file this call created exclusively.
std::vector<std::string> audio_and_output_args(const KeepRangePlan& plan, const std::filesystem::path& output);

}  // namespace zuvo
