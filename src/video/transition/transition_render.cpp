/*
 * Joins a range of one input to a range of another with a single FFmpeg run. render() drives the
 * steps: probe and check the request, place both clips on their inputs' frames, work out seeks and
 * filter graph, reserve the output name, measure the second clip where pictures overlap, then
 * build the command and hand it to finish_render. A CheckedRequest travels through them and is
 * emptied piece by piece, its decode parts into the command and its lineage into the render tail,
 * so the order matters. An error ends the call, and the reservation cleans up once it has been
 * taken.
 */
#include "video/transition/transition_render.h"

#include <algorithm>

#include "base/run_alongside.h"
#include "video/acceleration/input_probes.h"
#include "video/args/transition_frames.h"
#include "video/child_runs/dual_input_command.h"
#include "video/encoding/audio_encoding.h"
#include "video/engine/engine_context.h"
#include "video/ffmpeg/filter_graph_args.h"
#include "video/media/exact_seek.h"
#include "video/media/stream_ends.h"
#include "video/render_tail/output_checks.h"
#include "video/render_tail/render_tail.h"
#include "video/sound_lineage/audio_lineage.h"
#include "video/transition/transition_filter_graph.h"
#include "video/transition/transition_media_check.h"
#include "video/transition/transition_pictures.h"
#include "video/workspace/artifact_reservation.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

constexpr std::string_view kTransitionExtension = "mp4";

// One missing stream in either input refuses the request, whatever the transition kind: the
// command maps both a picture and a sound output, and the output check expects sound.
Status check_streams(const MediaInfo& first, const MediaInfo& second) {
  if (!first.has_video || !first.has_audio || !second.has_video || !second.has_audio) {
    return Error("transition rendering requires video and audio streams in both inputs", ErrorKind::invalid_input);
  }
  return {};
}

// Both ranges joined, two segments, with sound: a picture transition overlaps them by its
// length. The picture lasts the asked length within a picture, and the sound, cut where the
// picture is, as long as the picture within half a picture.
ExpectedOutput expected_output(const RenderTransitionArgs& args, const MediaInfo& first, double transition_seconds,
                               ExactFrameRate rate) {
  ExpectedOutput expected;
  // Ranges of 2 to 7 s and 10 to 14 s give 5 + 4 = 9 s. A picture transition of 0.5 s makes that
  // 8.5 s; a kind without an xfade name keeps the 9 s.
  expected.duration_seconds = (args.first_range.end_seconds - args.first_range.start_seconds) +
                              (args.second_range.end_seconds - args.second_range.start_seconds);
  if (xfade_transition_name(args.transition)) expected.duration_seconds -= transition_seconds;
  expected.segments = 2;
  expected.frame_seconds = frame_seconds_of(first);
  expected.audio = true;
  expected.picture_seconds = expected.duration_seconds;
  // Both tolerances follow the output's rate, not the first input's frame length above. At 25
  // pictures per second the picture may be off by 0.04 s and the sound may differ from it by 0.02
  // s.
  expected.picture_tolerance_seconds = pictures_seconds(1, rate);
  expected.sound_to_picture_tolerance_seconds = pictures_seconds(1, rate) / 2;
  return expected;
}

// "-shortest" ends the file with the shorter of the joined picture and sound.
std::vector<std::string> output_tail(std::string_view audio_codec, const std::filesystem::path& output) {
  std::vector<std::string> tail = audio_encoder_args(audio_codec);
  // "-y" is needed because create_partial() has already made this file, and FFmpeg would otherwise
  // not overwrite it unasked. The path comes last, since FFmpeg applies output options to the file
  // that follows them.
  tail.insert(tail.end(), {"-movflags", "+faststart", "-shortest", "-y", output.string()});
  return tail;
}

// Both inputs probed, and the request checked against them.
struct CheckedRequest {
  // build_command moves `decode` out of both probes. `media` stays whole, and render() goes on
  // reading it for the output check.
  InputProbes first;
  InputProbes second;
  Lineage lineage;
  std::uint8_t frames = 0;
  double transition_seconds = 0;
  std::filesystem::path first_file;
  std::filesystem::path second_file;
};

// The two clips: each input's frames and where the picture of its range starts.
struct PlannedClips {
  TransitionClip first;
  TransitionClip second;
  // The second input's frames, for the check of its media before a picture transition.
  FrameGrid second_grid;
};

// The order of the steps decides which error the caller sees: probes, then lineage, streams, first
// range, second range, frame count, frame rate and paths. A failed listing is not reported here
// but handed on in the ClipListings, to come up in plan_clips.
Task<Result<std::pair<CheckedRequest, ClipListings>>> probe_and_check(EngineContext context,
                                                                     RenderTransitionArgs args) {
  auto probing = probe_two_inputs_and_decoders(context, args.first_input_path, args.second_input_path);
  // Each clip's frames, listed beside the probes.
  auto listing = list_clip_frames(context, args.first_input_path, args.first_range, args.second_input_path,
                                  args.second_range);
  auto probed_and_listed = run_alongside(std::move(probing), std::move(listing));
  auto probed = co_await std::move(probed_and_listed);
  auto [probes, listed] = ZUVO_CO_TRY(std::move(probed));
  auto [first_probes, second_probes] = std::move(probes);
  // Each listing holds its input's end: the ranges are checked against what the files hold.
  if (listed.first.ok()) bound_by_content(first_probes.media, stream_ends_of(*listed.first));
  // An input whose listing failed is skipped and keeps its probed duration. Both calls have to
  // come before the range checks below, which read duration_seconds.
  if (listed.second.ok()) bound_by_content(second_probes.media, stream_ends_of(*listed.second));
  const MediaInfo& first = first_probes.media;
  const MediaInfo& second = second_probes.media;
  Lineage lineage = ZUVO_CO_TRY(
      read_audio_lineage(context, {args.first_input_path, args.second_input_path}, LineageOperation::edit));
  ZUVO_CO_TRY(check_streams(first, second));
  // One range per check, so its messages number the range 0.
  ZUVO_CO_TRY(noting_stated_length(validate_keep_ranges({args.first_range}, first.duration_seconds), first,
                                   args.first_range.end_seconds));
  ZUVO_CO_TRY(noting_stated_length(validate_keep_ranges({args.second_range}, second.duration_seconds), second,
                                   args.second_range.end_seconds));
  // The frame-count range applies to every kind, "hard_cut" included.
  const std::uint8_t frames = ZUVO_CO_TRY(effective_transition_frames(args.duration_frames, "duration_frames"));
  // The first input's rate alone sets the length: 15 frames at 30 frames per second last 0.5 s,
  // whatever the second input's rate.
  const double transition_seconds = frames / ZUVO_CO_TRY(nominal_frame_rate(first));
  auto first_file = ZUVO_CO_TRY(resolve_video_input(context.workspace_root, args.first_input_path));
  auto second_file = ZUVO_CO_TRY(resolve_video_input(context.workspace_root, args.second_input_path));
  co_return std::pair{CheckedRequest{std::move(first_probes), std::move(second_probes), std::move(lineage), frames,
                                     transition_seconds, std::move(first_file), std::move(second_file)},
                      std::move(listed)};
}

Task<Result<PlannedClips>> plan_clips(EngineContext context, RenderTransitionArgs args, const CheckedRequest& request,
                                      ClipListings listed) {
  const MediaInfo& first = request.first.media;
  const MediaInfo& second = request.second.media;
  // Both shapes are settled before the listings start, so an input refused for its shape costs no
  // further listing.
  const PictureShape first_shape = ZUVO_CO_TRY(display_picture_shape(first, "first-video"));
  const PictureShape second_shape = ZUVO_CO_TRY(display_picture_shape(second, "second-video"));
  // Each may list its whole input: side by side, a failure of the first reported first.
  auto first_picturing =
      failure_as_value(clip_frames(context, request.first_file, first, args.first_range, std::move(listed.first)));
  auto second_picturing =
      clip_frames(context, request.second_file, second, args.second_range, std::move(listed.second));
  auto picturing = run_alongside(std::move(first_picturing), std::move(second_picturing));
  auto pictured = co_await std::move(picturing);
  auto [first_frames, second_frames] = std::move(pictured).value();
  ClipFrames first_on_grid = ZUVO_CO_TRY(std::move(first_frames));
  ClipFrames second_on_grid = ZUVO_CO_TRY(std::move(second_frames));
  // The first clip's grid is dropped here, since the media check before a picture transition
  // measures the second clip alone.
  co_return PlannedClips{{args.first_range, first.duration_seconds, first.display_rotation_degrees,
                          first_on_grid.picture, first_shape, std::move(first_on_grid.clock_prefix)},
                         {args.second_range, second.duration_seconds, second.display_rotation_degrees,
                          second_on_grid.picture, second_shape, std::move(second_on_grid.clock_prefix)},
                         std::move(second_on_grid.grid)};
}

// The one FFmpeg command: both inputs, each read from near what it keeps, and the graph.
Task<Result<DualInputCommand>> build_command(EngineContext context, const RenderTransitionArgs& args,
                                             CheckedRequest& request, const FilterGraphArgs& graph, FrameSize frame,
                                             TransitionSeeks seeks, std::filesystem::path partial) {
  std::vector<std::string> graph_and_maps = graph.args;
  // These labels must match the ones the filter graph gives its outputs. With explicit maps FFmpeg
  // picks no further streams from the inputs by itself.
  graph_and_maps.insert(graph_and_maps.end(), {"-map", "[outv]", "-map", "[outa]"});
  // The decode parts are moved out of `request`, so the same request cannot build a second
  // command. `args` and `request` are references that the caller must keep alive until this task
  // is done.
  DualInputCommandPlan plan{
      .ffmpeg = context.tools.ffmpeg,
      .decoder = decoder_settings(context),
      .encoder = context.encoder_selector,
      .first = {args.first_input_path, request.first_file, std::move(request.first.decode), seeks.first},
      .second = {args.second_input_path, request.second_file, std::move(request.second.decode), seeks.second},
      .graph_and_maps = std::move(graph_and_maps),
      .frame = frame,
      .quality = effective_quality(args.quality),
      .tail = output_tail(audio_codec_for_output(args.output_name), partial),
  };
  auto building = build_dual_input_command(std::move(plan));
  co_return co_await std::move(building);
}

// The output's picture upright as the first input's, both clips joined with their sound.
OutputCheck rendered_as_asked(const RenderTransitionArgs& args, const MediaInfo& first, double transition_seconds,
                              ExactFrameRate rate) {
  // The lambda owns copies of the first input's media and of the expected values, worked out now,
  // so the check does not depend on the caller's variables when it runs later.
  return [first, expected = expected_output(args, first, transition_seconds, rate)](const MediaInfo& rendered) {
    return refused_unless_ok(check_upright_output(first, expected, rendered));
  };
}

TransitionRender result_of(const RenderTransitionArgs& args, const CheckedRequest& request, DualInputCommand command,
                           const FinishedRender& finished) {
  // A hard cut's frame count is still validated, but reported as 0: a request for 15 frames at 30
  // per second gives 0 frames and 0 s here. The other kinds report the requested values, while
  // path and duration come from the finished output.
  const bool hard_cut = args.transition == TransitionKind::hard_cut;
  TransitionRender result;
  result.acceleration = build_acceleration_report(std::move(command.inputs), finished.run.stderr_lines.kept_text());
  result.encoder = std::move(command.encoder);
  result.first_input_path = args.first_input_path;
  result.second_input_path = args.second_input_path;
  result.output_path = finished.output.path;
  result.transition = args.transition;
  result.duration_frames = hard_cut ? 0 : request.frames;
  result.transition_seconds = hard_cut ? 0 : request.transition_seconds;
  result.output_duration_seconds = finished.output.duration_seconds;
  return result;
}

Task<Result<TransitionRender>> render(EngineContext context, RenderTransitionArgs args) {
  auto checking = probe_and_check(context, args);
  auto checked = co_await std::move(checking);
  auto [request, listed] = ZUVO_CO_TRY(std::move(checked));
  const MediaInfo& first = request.first.media;
  // Pacing comes from the first input and the length of its range. Its rate later sets the
  // tolerances of the output check, so graph and check must share this one value.
  const PicturePacing pacing = ZUVO_CO_TRY(output_pacing(first, transition_clip_use(args.transition),
                                                                 args.first_range.end_seconds - args.first_range.start_seconds));
  auto planning = plan_clips(context, args, request, std::move(listed));
  auto planned = co_await std::move(planning);
  PlannedClips clips = ZUVO_CO_TRY(std::move(planned));
  // Each input is read from near what it keeps, not from its start.
  const TransitionSeeks seeks{
      input_seek_before(first, picture_read_from_seconds(clips.first)),
      input_seek_before(request.second.media, second_clip_read_from_seconds(args.transition, clips.second,
                                                                            request.transition_seconds))};
  // The graph must get the same seeks as the command below, because its times depend on where the
  // reading of each input begins. The first clip's size is the frame for the whole output, here
  // and in build_command.
  const std::string graph = ZUVO_CO_TRY(transition_filter_graph(args.transition, clips.first.shape.size, clips.first,
                                                                clips.second, request.transition_seconds, pacing, seeks));
  // From here the name is held until this coroutine ends. Reserving after the graph is built means
  // a request refused earlier never takes the name; reserving before the media check refuses a
  // taken name without decoding anything.
  auto output = ZUVO_CO_TRY(reserve_artifact(context, args.output_name, kTransitionExtension));
  // Other kinds skip this check and leave the grid unused. The longer frame is passed: for inputs
  // at 25 and 50 pictures per second, 0.04 s rather than 0.02 s.
  if (xfade_transition_name(args.transition)) {
    // A second clip short of real media would leave xfade waiting for ever.
    auto measuring = check_second_clip_media(
        context, {args.second_input_path, request.second_file, args.second_range, request.transition_seconds,
                  std::max(frame_seconds_of(first), frame_seconds_of(request.second.media)), std::move(clips.second_grid)});
    if (Status measured = co_await std::move(measuring); !measured.ok()) co_return std::move(measured).error();
  }
  const FilterGraphArgs graph_args = ZUVO_CO_TRY(filter_graph_args(graph));
  // FFmpeg writes a partial file of this call's; the output name appears only once checked.
  const auto partial = ZUVO_CO_TRY(output.create_partial());
  auto building = build_command(context, args, request, graph_args, clips.first.shape.size, seeks, partial);
  auto built = co_await std::move(building);
  DualInputCommand command = ZUVO_CO_TRY(std::move(built));

  RenderTail tail{{PerformanceStage::transition_render, "FFmpeg transition render"},
                  rendered_as_asked(args, first, request.transition_seconds, pacing.frame_rate)};
  // This empties the request's lineage; result_of reads just the frame count and the transition
  // length from the request afterwards.
  tail.lineage = OutputLineage{std::move(request.lineage), audio_codec_for_output(args.output_name) == "aac"};
  // The reservation is lent by address and stays owned here, so it must outlive the await. If the
  // run ends without the output being published and kept, its destructor removes what this call
  // created.
  auto finishing = finish_render(context, std::move(tail), command.command, &output);
  auto finished = co_await std::move(finishing);
  FinishedRender done = ZUVO_CO_TRY(std::move(finished));
  // The command may be moved only now: finish_render was given its `command` member, and result_of
  // takes the input reports and encoder choice from the rest.
  co_return result_of(args, request, std::move(command), done);
}

}  // namespace

// Not a coroutine itself: render() takes the context by value, so the copy is made during this
// call and the caller's reference is not needed after it returns.
Task<Result<TransitionRender>> render_transition(const EngineContext& context, RenderTransitionArgs args) {
  return render(context, std::move(args));
}

}  // namespace zuvo
