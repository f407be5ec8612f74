#include "video/keep_range/render_plan.h"

#include "video/keep_range/filter_graphs.h"
#include "video/keep_range_render.h"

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

std::vector<AudioPiece> crossfaded_pieces(const std::vector<ClipRange>& cut, const std::vector<double>& joins,
                                          const AudioLayout& audio) {
  return plan_audio_pieces(cut, join_fades(joins), FadeShape::join_linear, audio.sample_rate);
}

}  // namespace

std::vector<double> cut_join_crossfades(std::span<const GridRange> ranges, std::span<const double> requested) {
  std::vector<double> out;
  for (std::size_t k = 0; k + 1 < ranges.size(); ++k) out.push_back(requested[ranges[k].requested_index]);
  return out;
}

Result<CrossfadedCut> plan_crossfaded_cut(const std::vector<ClipRange>& ranges,
                                          const std::vector<double>& crossfade_seconds, const FrameGrid& frames,
                                          const AudioLayout& audio, std::int16_t input_rotation_degrees,
                                          std::optional<VideoRotation> baked_rotation) {
  ZUVO_TRY(check_crossfade_joins(ranges, crossfade_seconds));
  const auto cut = ZUVO_TRY(snap_to_frame_grid(ranges, frames));
  CrossfadedCut out;
  out.cut_ranges = cut_ranges(cut);
  out.audio_pieces = crossfaded_pieces(out.cut_ranges, cut_join_crossfades(cut, crossfade_seconds), audio);
  out.filter_graph = keep_ranges_filter_graph(cut, frames, true, input_rotation_degrees, baked_rotation);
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

  const std::vector<GridRange> cut =
      plan.audio_only ? ranges_as_asked(ranges) : ZUVO_TRY(snap_to_frame_grid(ranges, *timeline.frames));
  plan.cut_ranges = cut_ranges(cut);
  plan.owed_ranges = plan.audio_only ? plan.cut_ranges : ranges_owed(ranges, cut, *timeline.frames);
  plan.filter_graph = plan.audio_only ? audio_context_filter_graph()
                                      : keep_ranges_filter_graph(cut, *timeline.frames, input.has_audio,
                                                                 input.display_rotation_degrees, std::nullopt);
  if (plan.audio_layout && crossfades) {
    plan.applied_audio_fade_seconds = cut_join_crossfades(cut, crossfades->seconds);
    plan.audio_pieces = crossfaded_pieces(plan.cut_ranges, plan.applied_audio_fade_seconds, *plan.audio_layout);
  } else if (plan.audio_layout) {
    const std::uint16_t fade_ms = std::get<EdgeFades>(request.joins).audio_fade_ms;
    plan.applied_audio_fade_seconds = applied_fade_seconds(plan.cut_ranges, request.playback_speed, fade_ms);
    plan.audio_pieces = plan_audio_pieces(plan.cut_ranges, edge_fades(plan.cut_ranges, fade_ms / 1000.0),
                                          FadeShape::edge_hsin, plan.audio_layout->sample_rate);
  }

  if (!plan.audio_only) plan.video_label = "[outv]";
  if (input.has_audio) plan.audio_label = "[outa]";
  if (plan.retimed) {
    if (!plan.audio_only) {
      const double frames_per_second = ZUVO_TRY(parse_frame_rate(input.frame_rate));
      plan.filter_graph += ";[outv]" + speed_video_filter(request.playback_speed, frames_per_second) + "[speed_v]";
      plan.video_label = "[speed_v]";
    }
    if (input.has_audio) {
      plan.filter_graph += ";[outa]" + atempo_chain(request.playback_speed) + "[speed_a]";
      plan.audio_label = "[speed_a]";
    }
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

std::vector<std::string> audio_and_output_args(const KeepRangePlan& plan, const std::filesystem::path& output) {
  std::vector<std::string> args;
  if (plan.audio_codec) args.insert(args.end(), {"-c:a", *plan.audio_codec, "-b:a", std::string(kRenderAudioBitRate)});
  args.insert(args.end(), {"-movflags", "+faststart", "-y", output.string()});
  return args;
}

}  // namespace zuvo
