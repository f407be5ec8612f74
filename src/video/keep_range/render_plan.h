// What one keep-range render will ask of FFmpeg and of the engine's audio splicer, decided
// from the request and the probed input before anything runs: the ranges as cut, the
// filter graph, the streams it maps, the audio pieces and the audio codec.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "video/args/time_range.h"
#include "video/args/video_rotation.h"
#include "video/keep_range/audio_pieces.h"
#include "video/keep_range/cut_timeline.h"
#include "video/keep_range/render_checks.h"
#include "video/media_info.h"

namespace zuvo {

struct KeepRangeRequest;

struct KeepRangePlan {
  CutContainer container = CutContainer::mp4;
  // M4A: the kept audio alone, cut to the sample; no video is decoded.
  bool audio_only = false;
  bool retimed = false;
  // The ranges as cut: moved onto the frame grid for a video output, as asked for M4A.
  std::vector<ClipRange> cut_ranges;
  // What the written output is checked against (ranges_owed): the ranges as cut and what was
  // asked past the last frame.
  std::vector<ClipRange> owed_ranges;
  // Edge fades per cut range on the output clock, or the crossfade of each join as cut.
  std::vector<double> applied_audio_fade_seconds;
  // The spliced audio, in the input's sample frames; none without audio.
  std::optional<AudioLayout> audio_layout;
  std::vector<AudioPiece> audio_pieces;
  std::string filter_graph;
  // "[outv]" or "[speed_v]"; none for M4A.
  std::optional<std::string> video_label;
  // "[outa]" or "[speed_a]"; none without audio.
  std::optional<std::string> audio_label;
  // "aac" or "alac" from the output name; none without audio.
  std::optional<std::string> audio_codec;
};

// Steps that write nothing: the ranges on the input's frame grid, the joins, the graph, the
// container's needs and the retiming.
Result<KeepRangePlan> plan_keep_range_render(const KeepRangeRequest& request, const MediaInfo& input,
                                             CutContainer container, const CutTimeline& timeline);

// The crossfade of each join between consecutive cut ranges: the one the request gave the
// join after the earlier range's own (a range that kept no frame gives no join of its own).
std::vector<double> cut_join_crossfades(std::span<const GridRange> ranges, std::span<const double> requested);

// A video cut whose joins crossfade (review cuts behind a cleaned baseline, the speech
// cleanup): the joins checked against the ranges as asked, the ranges on the frame grid,
// the graph with the input's and a baked rotation, and the audio pieces.
struct CrossfadedCut {
  std::vector<ClipRange> cut_ranges;
  std::vector<AudioPiece> audio_pieces;
  std::string filter_graph;
};
Result<CrossfadedCut> plan_crossfaded_cut(const std::vector<ClipRange>& ranges,
                                          const std::vector<double>& crossfade_seconds, const FrameGrid& frames,
                                          const AudioLayout& audio, std::int16_t input_rotation_degrees,
                                          std::optional<VideoRotation> baked_rotation);

// The graph's arguments (filter_graph_args of the plan's graph), then the "-map" of each
// output stream.
std::vector<std::string> filter_and_map_args(const KeepRangePlan& plan, const std::vector<std::string>& graph_args);

// After the video encoder: the audio codec and bit rate, "+faststart", and the output.
// "-y" lets FFmpeg write into the partial file this call created exclusively.
std::vector<std::string> audio_and_output_args(const KeepRangePlan& plan, const std::filesystem::path& output);

}  // namespace zuvo
