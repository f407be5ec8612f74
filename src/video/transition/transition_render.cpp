#include "video/transition/transition_render.h"

#include <algorithm>

#include "base/run_alongside.h"
#include "video/acceleration/input_probes.h"
#include "video/artifact_reservation.h"
#include "video/args/transition_frames.h"
#include "video/audio_review/audio_lineage.h"
#include "video/dual_input_command.h"
#include "video/engine_context.h"
#include "video/ffmpeg/filter_graph_args.h"
#include "video/keep_range/render_checks.h"
#include "video/keep_range/render_plan.h"
#include "video/keep_range_render.h"
#include "video/media_probe.h"
#include "video/output_probe_failure.h"
#include "video/timed_child.h"
#include "video/transition/transition_filter_graph.h"
#include "video/transition/transition_media_check.h"
#include "video/transition/transition_pictures.h"
#include "video/workspace_paths.h"

namespace zuvo {
namespace {

constexpr std::string_view kTransitionExtension = "mp4";

Status check_streams(const MediaInfo& first, const MediaInfo& second) {
  if (!first.has_video || !first.has_audio || !second.has_video || !second.has_audio) {
    return Error("transition rendering requires video and audio streams in both inputs", ErrorKind::invalid_input);
  }
  return {};
}

// Both ranges joined, two segments, with sound: a picture transition overlaps them by its length.
ExpectedOutput expected_output(const RenderTransitionArgs& args, const MediaInfo& first, double transition_seconds) {
  ExpectedOutput expected;
  expected.duration_seconds = (args.first_range.end_seconds - args.first_range.start_seconds) +
                              (args.second_range.end_seconds - args.second_range.start_seconds);
  if (xfade_transition_name(args.transition)) expected.duration_seconds -= transition_seconds;
  expected.segments = 2;
  expected.frame_seconds = frame_seconds_of(first);
  expected.audio = true;
  // The picture lasts as long as the sound, each clip's to its frame grid: a clip whose
  // picture stopped early is no join.
  expected.picture_seconds = expected.duration_seconds;
  expected.picture_pieces = 2;
  expected.picture_may_run_longer = true;
  return expected;
}

// "-shortest" ends the file with the shorter of the joined picture and sound.
std::vector<std::string> output_tail(std::string_view audio_codec, const std::filesystem::path& output) {
  std::vector<std::string> tail = audio_encoder_args(audio_codec);
  tail.insert(tail.end(), {"-movflags", "+faststart", "-shortest", "-y", output.string()});
  return tail;
}

Task<Result<TransitionRender>> render(EngineContext context, RenderTransitionArgs args) {
  auto probing = probe_two_inputs_and_decoders(context, args.first_input_path, args.second_input_path);
  // Each clip's frames, listed beside the probes.
  auto listing = list_clip_frames(context, args.first_input_path, args.first_range, args.second_input_path,
                                  args.second_range);
  auto probed_and_listed = run_alongside(std::move(probing), std::move(listing));
  auto probed = co_await std::move(probed_and_listed);
  auto [probes, listed] = ZUVO_CO_TRY(std::move(probed));
  auto [first_probes, second_probes] = std::move(probes);
  const MediaInfo& first = first_probes.media;
  const MediaInfo& second = second_probes.media;
  Lineage lineage = ZUVO_CO_TRY(
      read_audio_lineage(context, {args.first_input_path, args.second_input_path}, LineageOperation::edit));
  ZUVO_CO_TRY(check_streams(first, second));
  // One range per check, so its messages number the range 0.
  ZUVO_CO_TRY(validate_keep_ranges({args.first_range}, first.duration_seconds));
  ZUVO_CO_TRY(validate_keep_ranges({args.second_range}, second.duration_seconds));
  // The frame-count range applies to every kind, "hard_cut" included.
  const std::uint8_t frames = ZUVO_CO_TRY(effective_transition_frames(args.duration_frames, "duration_frames"));
  const double frames_per_second = ZUVO_CO_TRY(nominal_frame_rate(first));
  const double transition_seconds = frames / frames_per_second;
  const PicturePacing pacing = ZUVO_CO_TRY(output_pacing(first, PacedFor::transition_clip));
  const PictureShape first_shape = ZUVO_CO_TRY(display_picture_shape(first, "first-video"));
  const PictureShape second_shape = ZUVO_CO_TRY(display_picture_shape(second, "second-video"));
  const FrameSize frame = first_shape.size;
  const auto first_file = ZUVO_CO_TRY(resolve_video_input(context.workspace_root, args.first_input_path));
  const auto second_file = ZUVO_CO_TRY(resolve_video_input(context.workspace_root, args.second_input_path));
  // Each may list its whole input: side by side, a failure of the first reported first.
  auto first_picturing =
      failure_as_value(clip_frames(context, first_file, first, args.first_range, std::move(listed.first)));
  auto second_picturing = clip_frames(context, second_file, second, args.second_range, std::move(listed.second));
  auto picturing = run_alongside(std::move(first_picturing), std::move(second_picturing));
  auto pictured = co_await std::move(picturing);
  auto [first_frames, second_frames] = std::move(pictured).value();
  ClipFrames first_on_grid = ZUVO_CO_TRY(std::move(first_frames));
  ClipFrames second_on_grid = ZUVO_CO_TRY(std::move(second_frames));
  const TransitionClip first_clip{args.first_range, first.duration_seconds, first.display_rotation_degrees,
                                  first_on_grid.picture, first_shape, std::move(first_on_grid.clock_prefix)};
  const TransitionClip second_clip{args.second_range, second.duration_seconds, second.display_rotation_degrees,
                                   second_on_grid.picture, second_shape, std::move(second_on_grid.clock_prefix)};
  // Each input is read from near what it keeps, not from its start.
  const TransitionSeeks seeks{
      input_seek_before(first, picture_read_from_seconds(first_clip)),
      input_seek_before(second, second_clip_read_from_seconds(args.transition, second_clip, transition_seconds))};
  const std::string graph = ZUVO_CO_TRY(transition_filter_graph(args.transition, frame, first_clip, second_clip,
                                                                transition_seconds, pacing, seeks));
  auto output = ZUVO_CO_TRY(reserve_artifact(context, args.output_name, kTransitionExtension));
  if (xfade_transition_name(args.transition)) {
    // A second clip short of real media would leave xfade waiting for ever.
    auto measuring = check_second_clip_media(
        context, {args.second_input_path, second_file, args.second_range, transition_seconds,
                  std::max(frame_seconds_of(first), frame_seconds_of(second)), std::move(second_on_grid.grid)});
    if (Status measured = co_await std::move(measuring); !measured.ok()) co_return std::move(measured).error();
  }
  const std::string_view audio_codec = audio_codec_for_output(args.output_name);
  const FilterGraphArgs graph_args = ZUVO_CO_TRY(filter_graph_args(graph));
  // FFmpeg writes a partial file of this call's; the output name appears only once checked.
  const auto partial = ZUVO_CO_TRY(output.create_partial());
  std::vector<std::string> graph_and_maps = graph_args.args;
  graph_and_maps.insert(graph_and_maps.end(), {"-map", "[outv]", "-map", "[outa]"});

  DualInputCommandPlan plan{
      .ffmpeg = context.tools.ffmpeg,
      .decoder = decoder_settings(context),
      .encoder = context.encoder_selector,
      .first = {args.first_input_path, first_file, std::move(first_probes.decode), seeks.first},
      .second = {args.second_input_path, second_file, std::move(second_probes.decode), seeks.second},
      .graph_and_maps = std::move(graph_and_maps),
      .frame = frame,
      .quality = effective_quality(args.quality),
      .tail = output_tail(audio_codec, partial),
  };
  auto building = build_dual_input_command(std::move(plan));
  auto built = co_await std::move(building);
  DualInputCommand command = ZUVO_CO_TRY(std::move(built));

  auto running = run_timed_child(context.performance, PerformanceStage::transition_render, command.command);
  auto ran = co_await std::move(running);
  if (!ran.ok()) {
    if (ran.error().kind() == ErrorKind::cancelled) co_return std::move(ran).error();
    co_return std::move(ran).error().context("failed to launch FFmpeg transition render");
  }
  if (!ran->exit.success()) {
    co_return child_failure("FFmpeg transition render", *ran);
  }

  const std::string display = workspace_display_path(context.workspace_root, output.path());
  auto output_probing = run_ffprobe(context, display, partial);
  auto output_probed = co_await std::move(output_probing);
  if (!output_probed.ok()) {
    co_return output_probe_failure(output, *ran, std::move(output_probed).error(),
                                   [&] { return child_failure("FFmpeg transition render", *ran); });
  }
  const MediaInfo rendered = std::move(output_probed).value();
  ZUVO_CO_TRY(check_rendered_orientation(first, rendered, std::nullopt));
  ZUVO_CO_TRY(check_rendered_output(expected_output(args, first, transition_seconds), rendered));
  ZUVO_CO_TRY(output.publish());
  ZUVO_CO_TRY(write_audio_lineage(context.artifacts_dir, output.path(), std::move(lineage), audio_codec == "aac"));

  const bool hard_cut = args.transition == TransitionKind::hard_cut;
  TransitionRender result;
  result.acceleration = build_acceleration_report(std::move(command.inputs), ran->stderr_lines.kept_text());
  result.encoder = std::move(command.encoder);
  result.first_input_path = args.first_input_path;
  result.second_input_path = args.second_input_path;
  result.output_path = display;
  result.transition = args.transition;
  result.duration_frames = hard_cut ? 0 : frames;
  result.transition_seconds = hard_cut ? 0 : transition_seconds;
  result.output_duration_seconds = rendered.duration_seconds;
  co_return result;
}

}  // namespace

Task<Result<TransitionRender>> render_transition(const EngineContext& context, RenderTransitionArgs args) {
  return render(context, std::move(args));
}

}  // namespace zuvo
