// What one keep-range render will ask of FFmpeg and of the engine's audio splicer, decided
// from the request and the probed input before anything runs: the ranges as cut, the
// filter graph, the streams it maps, the audio pieces and the audio codec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "video/args/time_range.h"
#include "video/encoding/audio_encoding.h"
#include "video/encoding/encoder_selector.h"
#include "video/keep_range/audio_pieces.h"
#include "video/keep_range/cut_request_checks.h"
#include "video/keep_range/keep_range_request.h"
#include "video/keep_range/range_reads.h"
#include "video/media/cut_timeline.h"
#include "video/media/media_info.h"
#include "video/render_tail/output_checks.h"

namespace zuvo {

struct KeepRangePlan {
  CutContainer container = CutContainer::mp4;
  // M4A: the kept audio alone, cut to the sample; no video is decoded.
  bool audio_only = false;
  bool retimed = false;
  // The ranges as cut: on the frame grid for a video output (an edge inside a still as
  // asked), each carried on past the last frame as far as the input's sound goes where it
  // was asked to; as asked for M4A.
  std::vector<ClipRange> cut_ranges;
  // What the written output is checked against: the frames as cut and all that was asked
  // past the last frame, so that a file holding less than it declares shows its loss.
  std::vector<ClipRange> owed_ranges;
  // What the kept frames fill; none for M4A.
  std::optional<double> picture_seconds;
  // Edge fades per cut range on the output clock, or the crossfade of each join as cut.
  std::vector<double> applied_audio_fade_seconds;
  // The spliced audio, in the input's sample frames; none without audio.
  std::optional<AudioLayout> audio_layout;
  std::vector<AudioPiece> audio_pieces;
  // How much of the spliced audio the picture spans, in sample frames: silence stands in
  // for sound the input lacks up to there, and past it the output ends with the sound.
  std::int64_t audio_fill_frames = 0;
  std::string filter_graph;
  // "[outv]" or "[speed_v]"; none for M4A.
  std::optional<std::string> video_label;
  // "[outa]" or "[speed_a]"; none without audio.
  std::optional<std::string> audio_label;
  // "aac" or "alac" from the output name; none without audio.
  std::optional<std::string> audio_codec;
  // The input's video time base ("1:15360"), in which a cut at normal speed keeps every
  // frame's own time; none for M4A and retimed renders, whose rate is constant.
  std::optional<std::string> frame_time_base;
  // The video inputs of the encode, one per read (none for M4A), and the audio decoder's.
  std::vector<RangeRead> video_reads;
  std::vector<RangeRead> audio_reads;
  // The rate the encoder is told ("-r"), where the frames do not carry the stream's nominal
  // rate to it: with several video reads, the rate as FFprobe gives it, since frames joined
  // from several inputs lose it; for a recording of stills (a container's clock or a slide
  // talk's 1/3 stated as the rate), the stand-in rate, since FFmpeg would take its average
  // or stated rate instead and write the last frame that long (2.4 s for a screen
  // recording's average).
  std::optional<std::string> output_frame_rate;
};

// Steps that write nothing: the ranges on the input's frame grid, the joins, the graph, the
// container's needs and the retiming. The one plan of every cut, crossfaded or not.
Result<KeepRangePlan> plan_keep_range_render(const KeepRangeRequest& request, const MediaInfo& input,
                                             CutContainer container, const CutTimeline& timeline);

// The crossfade of each join between consecutive cut ranges: the one the request gave the
// join after the earlier range's own (a range that kept nothing gives no join of its own).
std::vector<double> cut_join_crossfades(std::span<const GridRange> ranges, std::span<const double> requested);

// The graph's arguments (filter_graph_args of the plan's graph), then the "-map" of each
// output stream.
std::vector<std::string> filter_and_map_args(const KeepRangePlan& plan, const std::vector<std::string>& graph_args);

// After the video encoder, when a cut keeps each frame's own time: frames go out as they
// come ("-fps_mode:v" "vfr") in the input's time base (with "-r" and the plan's output
// frame rate where it has one), so a variable frame rate stays as it was, moved only by
// the time removed before it. The x264 encoder is told the stream's
// nominal rate ("force-cfr"), so the output's stream still states it and not the fine time
// base; it uses the frames' own times all the same.
std::vector<std::string> frame_timing_args(const KeepRangePlan& plan, const EncoderChoice& encoder);

// After the video encoder: the audio codec and bit rate, "+faststart", and the output.
// "-y" lets FFmpeg write into the partial file this call created exclusively.
std::vector<std::string> audio_and_output_args(const KeepRangePlan& plan, const std::filesystem::path& output);

}  // namespace zuvo
