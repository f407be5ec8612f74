#include "video/keep_range/render_plan.h"

#include <cmath>
#include <limits>

#include "video/encoding/encoder_selection.h"
#include "video/ffmpeg/picture_pacing.h"
#include "video/ffmpeg_numbers.h"
#include "video/keep_range/filter_graphs.h"

namespace zuvo {
namespace {

constexpr std::string_view kJoinsNeedNormalSpeed = "cleanup joins require video/audio at normal speed";

// An audio context keeps the ranges as asked, to the sample.
std::vector<GridRange> ranges_as_asked(const std::vector<ClipRange>& ranges) {
  std::vector<GridRange> out;
  out.reserve(ranges.size());
  for (std::size_t i = 0; i < ranges.size(); ++i) out.push_back({ranges[i], 0, 0, i});
  return out;
}

std::int64_t samples_in(double seconds, std::uint32_t sample_rate) {
  return static_cast<std::int64_t>(std::llround(seconds * sample_rate));
}

// Where each piece's samples lie in the input, for planning its reads.
std::vector<ClipRange> piece_times(std::span<const AudioPiece> pieces, std::uint32_t sample_rate) {
  std::vector<ClipRange> out;
  out.reserve(pieces.size());
  const double rate = sample_rate;
  for (const auto& piece : pieces) {
    out.push_back({static_cast<double>(piece.source_start) / rate,
                   static_cast<double>(piece.source_start + piece.length) / rate});
  }
  return out;
}

}  // namespace

std::vector<double> cut_join_crossfades(std::span<const GridRange> ranges, std::span<const double> requested) {
  std::vector<double> out;
  for (std::size_t k = 0; k + 1 < ranges.size(); ++k) out.push_back(requested[ranges[k].requested_index]);
  return out;
}

Result<KeepRangePlan> plan_keep_range_render(const KeepRangeRequest& request, const MediaInfo& input,
                                             CutContainer container, const CutTimeline& timeline) {
  KeepRangePlan plan;
  plan.container = container;
  plan.audio_only = container == CutContainer::m4a;
  plan.retimed = request.playback_speed != 1.0;
  const auto* crossfades = std::get_if<Crossfades>(&request.joins);
  const auto& ranges = request.keep_ranges;

  if (crossfades) {
    const bool single_audio_context = plan.audio_only && ranges.size() == 1;
    if (single_audio_context || !input.has_audio || plan.retimed) {
      return Error(std::string(kJoinsNeedNormalSpeed), ErrorKind::invalid_input);
    }
    ZUVO_TRY(check_crossfade_joins(ranges, crossfades->seconds));
  }
  if (input.has_audio) {
    if (!timeline.audio) return Error("the input's audio layout was not read", ErrorKind::invalid_input);
    plan.audio_layout = *timeline.audio;
  }
  if (!plan.audio_only && !timeline.frames) {
    return Error("the input's frame times were not read", ErrorKind::invalid_input);
  }
  const double nominal_frame = frame_seconds_of(input);

  // The frames each range keeps, and the ranges as cut: those frames' time and, at the
  // end, the sound the input holds past its last frame.
  std::vector<GridRange> frames;
  std::vector<GridRange> kept;
  if (plan.audio_only) {
    kept = ranges_as_asked(ranges);
    plan.owed_ranges = cut_ranges(kept);
  } else {
    frames = ZUVO_TRY(snap_to_frame_grid(ranges, *timeline.frames, nominal_frame));
    kept = reach_past_picture(ranges, frames, *timeline.frames, picture_held_until(input, timeline));
    plan.owed_ranges =
        cut_ranges(reach_past_picture(ranges, frames, *timeline.frames, std::numeric_limits<double>::infinity()));
  }
  plan.cut_ranges = cut_ranges(kept);
  if (!plan.audio_only) {
    plan.picture_seconds = total_seconds(cut_ranges(frames));
    plan.video_reads = plan_range_reads(picture_spans(frames, *timeline.frames), input);
    if (states_recording_of_stills(input)) {
      plan.output_frame_rate = shortest_decimal(kStandInFrameRate);
    } else if (plan.video_reads.size() > 1 && input.frame_rate) {
      plan.output_frame_rate = *input.frame_rate;
    }
  }
  plan.filter_graph = plan.audio_only
                          ? audio_context_filter_graph()
                          : keep_ranges_filter_graph(frames, *timeline.frames, nominal_frame, plan.video_reads,
                                                     input.has_audio,
                                                     input.display_rotation_degrees, request.baked_rotation,
                                                     kept_picture_clock_prefix(timeline.frames->time_base, input));
  if (plan.audio_layout) {
    const std::uint32_t rate = plan.audio_layout->sample_rate;
    if (crossfades) {
      plan.applied_audio_fade_seconds = cut_join_crossfades(kept, crossfades->seconds);
      plan.audio_pieces =
          plan_audio_pieces(plan.cut_ranges, join_fades(plan.applied_audio_fade_seconds), FadeShape::join_linear, rate);
    } else {
      const std::uint16_t fade_ms = std::get<EdgeFades>(request.joins).audio_fade_ms;
      plan.applied_audio_fade_seconds = applied_fade_seconds(plan.cut_ranges, request.playback_speed, fade_ms);
      plan.audio_pieces = plan_audio_pieces(plan.cut_ranges, edge_fades(plan.cut_ranges, fade_ms / 1000.0),
                                            FadeShape::edge_hsin, rate);
    }
    plan.audio_fill_frames = samples_in(plan.picture_seconds.value_or(total_seconds(plan.cut_ranges)), rate);
    plan.audio_reads = plan_range_reads(piece_times(plan.audio_pieces, rate), input);
  }

  if (!plan.audio_only) plan.video_label = "[outv]";
  if (input.has_audio) plan.audio_label = "[outa]";
  if (plan.retimed) {
    if (!plan.audio_only) {
      const std::string rate = ZUVO_TRY(nominal_frame_rate_text(input));
      plan.filter_graph += ";[outv]" + speed_video_filter(request.playback_speed, rate);
      // A held last still's copy lasts a frame at the stated rate (3 s at 1/3), and `fps`
      // fills up to where the copy ends: the trim ends the picture where the cut does.
      if (states_recording_of_stills(input) && plan.picture_seconds) {
        plan.filter_graph += ",trim=end=" + ffmpeg_seconds(*plan.picture_seconds / request.playback_speed);
      }
      plan.filter_graph += "[speed_v]";
      plan.video_label = "[speed_v]";
    }
    if (input.has_audio) {
      plan.filter_graph += ";[outa]" + atempo_chain(request.playback_speed) + "[speed_a]";
      plan.audio_label = "[speed_a]";
    }
  } else if (!plan.audio_only) {
    plan.frame_time_base = kept_picture_clock(timeline.frames->time_base, input).ratio_text();
  }
  if (input.has_audio) plan.audio_codec = std::string(audio_codec_for_output(request.output_name));
  return plan;
}

std::vector<std::string> filter_and_map_args(const KeepRangePlan& plan, const std::vector<std::string>& graph_args) {
  std::vector<std::string> args = graph_args;
  if (plan.video_label) args.insert(args.end(), {"-map", *plan.video_label});
  if (plan.audio_label) args.insert(args.end(), {"-map", *plan.audio_label});
  return args;
}

std::vector<std::string> frame_timing_args(const KeepRangePlan& plan, const EncoderChoice& encoder) {
  if (!plan.frame_time_base) return {};
  std::vector<std::string> args;
  if (plan.output_frame_rate) args.insert(args.end(), {"-r", *plan.output_frame_rate});
  args.insert(args.end(), {"-fps_mode:v", "vfr", "-enc_time_base:v", *plan.frame_time_base});
  if (encoder.codec == kSoftwareEncoderCodec) args.insert(args.end(), {"-x264-params", "force-cfr=1"});
  return args;
}

std::vector<std::string> audio_encoder_args(std::string_view codec) {
  return {"-c:a", std::string(codec), "-b:a", std::string(kRenderAudioBitRate)};
}

std::vector<std::string> audio_and_output_args(const KeepRangePlan& plan, const std::filesystem::path& output) {
  std::vector<std::string> args;
  if (plan.audio_codec) args = audio_encoder_args(*plan.audio_codec);
  args.insert(args.end(), {"-movflags", "+faststart", "-y", output.string()});
  return args;
}

}  // namespace zuvo
