#include "video/keep_range/render_plan.h"

#include "video/keep_range/filter_graphs.h"
#include "video/keep_range_render.h"

namespace zuvo {
namespace {

constexpr std::string_view kJoinsNeedNormalSpeed = "cleanup joins require video/audio at normal speed";

double edge_fade_seconds(const AudioJoins& joins) {
  if (const auto* fades = std::get_if<EdgeFades>(&joins)) return fades->audio_fade_ms / 1000.0;
  return 0;
}

}  // namespace

Result<KeepRangePlan> plan_keep_range_render(const KeepRangeRequest& request, const MediaInfo& input,
                                             CutContainer container) {
  KeepRangePlan plan;
  plan.container = container;
  plan.has_audio = input.has_audio;
  plan.retimed = request.playback_speed != 1.0;
  const bool audio_only = container == CutContainer::m4a;
  plan.audio_context_only = audio_only && request.keep_ranges.size() == 1;
  const auto* crossfades = std::get_if<Crossfades>(&request.joins);
  const auto& ranges = request.keep_ranges;

  if (plan.audio_context_only) {
    if (crossfades) return Error(std::string(kJoinsNeedNormalSpeed), ErrorKind::invalid_input);
    plan.filter_graph = audio_trim_filter(0, ranges[0].start_seconds, ranges[0].end_seconds,
                                          edge_fade_seconds(request.joins)) +
                        ";[a0]concat=n=1:v=0:a=1[outa]";
  } else if (!crossfades) {
    plan.filter_graph = keep_ranges_filter_graph(ranges, input.has_audio, input.display_rotation_degrees,
                                                 edge_fade_seconds(request.joins));
  } else {
    if (!input.has_audio || plan.retimed) return Error(std::string(kJoinsNeedNormalSpeed), ErrorKind::invalid_input);
    plan.filter_graph = ZUVO_TRY(
        joined_ranges_filter_graph(ranges, crossfades->seconds, input.display_rotation_degrees, std::nullopt));
  }
  // The decoded video branch of a multi-range audio context is consumed and dropped.
  if (audio_only && !plan.audio_context_only) plan.filter_graph += ";[outv]nullsink";

  if (!audio_only) plan.video_label = "[outv]";
  if (input.has_audio) plan.audio_label = "[outa]";
  if (plan.retimed) {
    if (!audio_only) {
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
