#include "video/broll/broll_render.h"

#include <algorithm>

#include "platform/files.h"
#include "video/acceleration/input_probes.h"
#include "video/args/transition_frames.h"
#include "video/broll/broll_audio.h"
#include "video/broll/broll_filter_graph.h"
#include "video/broll/broll_placements.h"
#include "video/broll/broll_read_plan.h"
#include "video/broll/broll_source_timing.h"
#include "video/broll/broll_stills.h"
#include "video/child_runs/dual_input_command.h"
#include "video/engine/engine_context.h"
#include "video/ffmpeg/ffmpeg_numbers.h"
#include "video/ffmpeg/filter_graph_args.h"
#include "video/media/media_probe.h"
#include "video/media/stream_ends.h"
#include "video/render_tail/output_checks.h"
#include "video/render_tail/render_tail.h"
#include "video/sound_lineage/audio_lineage.h"
#include "video/workspace/artifact_reservation.h"
#include "video/workspace/temp_files.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

constexpr std::string_view kBrollExtension = "mp4";
// FFmpeg reads the windows through a list in the render's scratch folder, which names the
// B-roll by a link beside it: a plain name that FFmpeg's list reader takes as nothing but
// a file, whatever the B-roll's own path holds.
constexpr std::string_view kBrollLinkName = "b-roll";
constexpr std::string_view kWindowListName = "windows.ffconcat";
constexpr std::uint32_t kWindowListMode = 0600;

Status check_streams(const MediaInfo& a_roll, const MediaInfo& b_roll) {
  if (!a_roll.has_video || !a_roll.has_audio) {
    return Error("A-roll rendering requires video and audio streams in the A-roll input", ErrorKind::invalid_input);
  }
  if (!b_roll.has_video) {
    return Error("B-roll rendering requires a video stream in the B-roll input", ErrorKind::invalid_input);
  }
  return {};
}

// The output lasts the A-roll, one segment, with the A-roll's audio; a picture whose last
// picture is held lasts the A-roll too, so one that stopped with the A-roll's last frame shows.
ExpectedOutput expected_output(const MediaInfo& a_roll, const PicturePacing& pacing) {
  ExpectedOutput expected;
  expected.duration_seconds = a_roll.duration_seconds;
  expected.frame_seconds = frame_seconds_of(a_roll);
  expected.audio = true;
  if (pacing.hold_last_picture) expected.picture_seconds = a_roll.duration_seconds;
  return expected;
}

// The A-roll's first audio stream as `audio` stores it; "-t" holds the output to the A-roll's length.
std::vector<std::string> output_tail(const BrollAudio& audio, double a_roll_duration_seconds,
                                     const std::filesystem::path& output) {
  std::vector<std::string> tail = audio.codec_args;
  tail.insert(tail.end(),
              {"-movflags", "+faststart", "-t", ffmpeg_seconds(a_roll_duration_seconds), "-y", output.string()});
  return tail;
}

Result<std::filesystem::path> write_window_list(const std::filesystem::path& folder,
                                                const std::filesystem::path& b_roll_file, const BrollReadPlan& plan) {
  if (auto linked = platform::make_symlink(b_roll_file, folder / kBrollLinkName); !linked.ok()) {
    return std::move(linked).error().context("cannot link the B-roll for FFmpeg's window list");
  }
  const auto list = folder / kWindowListName;
  auto file = platform::create_exclusive(list, kWindowListMode);
  if (!file.ok()) return std::move(file).error().context("cannot write FFmpeg's window list");
  if (auto written = platform::write_all(file->get(), broll_concat_list(plan, kBrollLinkName)); !written.ok()) {
    return std::move(written).error().context("cannot write FFmpeg's window list");
  }
  return list;
}

// The B-roll as FFmpeg reads it: the window list, and the graph that goes with it.
struct BrollRead {
  std::filesystem::path list;
  FilterGraphArgs graph_args;
  // The window list's folder; it must outlive the FFmpeg run.
  TempFolder scratch;
};

// The windows read one after another through a concat list that seeks to each, so memory
// grows neither with the number of windows nor with the distance between them. The probes
// run one after the other: the frame listing may run two FFprobe children itself.
Task<Result<BrollRead>> read_through_window_list(EngineContext context, std::string b_roll_path,
                                                 std::filesystem::path b_roll_file, MediaInfo b_roll,
                                                 std::vector<BrollPlacement> placements, BrollGraphInputs inputs) {
  // A container whose seeks land on any timestamp is read from the keyframes before the windows.
  const bool list_keyframes = !seeks_land_on_keyframes(b_roll.format_name.value_or(""));
  auto timing_probing = probe_broll_timing(context, b_roll_path, b_roll_file, list_keyframes);
  auto timing_probed = co_await std::move(timing_probing);
  BrollSourceTiming timing = ZUVO_CO_TRY(std::move(timing_probed));
  // The timing's length is the file's header's; where that lies, the reordering reaches no
  // further than what the file holds, or every read would be stretched past any end.
  if (b_roll.stated_duration_seconds) {
    timing.reorder_room_us = std::min(timing.reorder_room_us, graph_micros(b_roll.duration_seconds));
  }
  auto finding = find_broll_stills(context, b_roll_file, std::move(b_roll), timing, placements);
  auto found = co_await std::move(finding);
  const auto stills = ZUVO_CO_TRY(std::move(found).context("cannot list the B-roll's frame times"));
  BrollReadPlan reads = plan_broll_reads(placements, timing, inputs.pacing.frame_rate, stills);
  TempFolder scratch = ZUVO_CO_TRY(create_scratch_dir());
  auto list = ZUVO_CO_TRY(write_window_list(scratch.path(), b_roll_file, reads));
  auto starting = probe_list_start(context, list);
  auto started = co_await std::move(starting);
  move_by_list_start(reads, timing, ZUVO_CO_TRY(std::move(started)));
  const std::string graph = ZUVO_CO_TRY(broll_filter_graph(placements, reads, inputs));
  FilterGraphArgs graph_args = ZUVO_CO_TRY(filter_graph_args_in(graph, scratch.path()));
  co_return BrollRead{std::move(list), std::move(graph_args), std::move(scratch)};
}

// Both inputs probed, and the request checked against them.
struct CheckedRequest {
  InputProbes a_roll;
  InputProbes b_roll;
  BrollAudio audio;
  Lineage lineage;
  std::uint8_t transition_frames = 0;
  BrollGraphInputs graph;
  std::filesystem::path a_roll_file;
  std::filesystem::path b_roll_file;
};

Task<Result<CheckedRequest>> probe_and_check(EngineContext context, RenderBrollArgs args) {
  // One input after the other, each input's two probes side by side: four FFmpeg-family runs
  // at once would take more memory than the render that follows them.
  auto a_roll_probing = probe_input_and_decoder(context, args.a_roll_path, true, HeldLength::listed_beside_probe);
  auto a_roll_probed = co_await std::move(a_roll_probing);
  InputProbes a_roll_probes = ZUVO_CO_TRY(std::move(a_roll_probed));
  auto b_roll_probing = probe_input_and_decoder(context, args.b_roll_path, true, HeldLength::listed_beside_probe);
  auto b_roll_probed = co_await std::move(b_roll_probing);
  InputProbes b_roll_probes = ZUVO_CO_TRY(std::move(b_roll_probed));
  const MediaInfo& a_roll = a_roll_probes.media;
  const MediaInfo& b_roll = b_roll_probes.media;
  // Sound copied as it is accepts a known lossy delivery; sound encoded again refuses one, as a cut does.
  const BrollAudio audio = broll_audio(a_roll);
  Lineage lineage = ZUVO_CO_TRY(read_audio_lineage(context, {args.a_roll_path}, audio.operation));
  ZUVO_CO_TRY(check_streams(a_roll, b_roll));
  const std::uint8_t frames = ZUVO_CO_TRY(effective_transition_frames(args.transition_frames, "transition_frames"));
  const double transition_seconds = frames / ZUVO_CO_TRY(nominal_frame_rate(a_roll));
  const Status placed =
      validate_broll_placements(args.placements, a_roll.duration_seconds, b_roll.duration_seconds, transition_seconds);
  double a_roll_until = 0;
  double b_roll_until = 0;
  for (const auto& p : args.placements) {
    a_roll_until = std::max(a_roll_until, p.end_seconds);
    b_roll_until = std::max(b_roll_until, p.b_roll_start_seconds + (p.end_seconds - p.start_seconds));
  }
  ZUVO_CO_TRY(noting_stated_length(noting_stated_length(placed, b_roll, b_roll_until), a_roll, a_roll_until));
  const PictureShape a_roll_shape = ZUVO_CO_TRY(display_picture_shape(a_roll, "A-roll"));
  const BrollGraphInputs graph{a_roll_shape.size,
                               a_roll.display_rotation_degrees.value,
                               b_roll.display_rotation_degrees.value,
                               transition_seconds,
                               ZUVO_CO_TRY(output_pacing(a_roll, PacedFor::whole_source_in_graph, a_roll.duration_seconds)),
                               a_roll_shape.pixels,
                               ZUVO_CO_TRY(display_picture_shape(b_roll, "B-roll"))};
  auto a_roll_file = ZUVO_CO_TRY(resolve_video_input(context.workspace_root, args.a_roll_path));
  auto b_roll_file = ZUVO_CO_TRY(resolve_video_input(context.workspace_root, args.b_roll_path));
  co_return CheckedRequest{std::move(a_roll_probes), std::move(b_roll_probes), audio,    std::move(lineage), frames,
                           graph,                    std::move(a_roll_file),   std::move(b_roll_file)};
}

// The one FFmpeg command: the A-roll, the B-roll through its window list, the graph.
Task<Result<DualInputCommand>> build_command(EngineContext context, const RenderBrollArgs& args,
                                             CheckedRequest& request, const BrollRead& read,
                                             std::filesystem::path partial) {
  std::vector<std::string> graph_and_maps = read.graph_args.args;
  graph_and_maps.insert(graph_and_maps.end(), {"-map", "[outv]", "-map", "0:a:0"});
  DualInputCommandPlan plan{
      .ffmpeg = context.tools.ffmpeg,
      .decoder = decoder_settings(context),
      .encoder = context.encoder_selector,
      .first = {args.a_roll_path, request.a_roll_file, std::move(request.a_roll.decode), {}},
      // The list seeks to each window itself.
      .second = {args.b_roll_path, read.list, std::move(request.b_roll.decode), {}, {"-f", "concat"}},
      .graph_and_maps = std::move(graph_and_maps),
      .frame = request.graph.frame,
      .quality = effective_quality(args.quality),
      .tail = output_tail(request.audio, request.a_roll.media.duration_seconds, partial),
  };
  auto building = build_dual_input_command(std::move(plan));
  co_return co_await std::move(building);
}

// The output's picture upright as the A-roll's, lasting the A-roll with its sound.
OutputCheck rendered_as_asked(const MediaInfo& a_roll, const PicturePacing& pacing) {
  return [a_roll, expected = expected_output(a_roll, pacing)](const MediaInfo& rendered) {
    return refused_unless_ok(check_upright_output(a_roll, expected, rendered));
  };
}

BrollRender result_of(RenderBrollArgs args, const CheckedRequest& request, DualInputCommand command,
                      const FinishedRender& finished) {
  BrollRender result;
  result.acceleration = build_acceleration_report(std::move(command.inputs), finished.run.stderr_lines.kept_text());
  result.encoder = std::move(command.encoder);
  result.a_roll_path = args.a_roll_path;
  result.b_roll_path = args.b_roll_path;
  result.output_path = finished.output.path;
  result.placements = std::move(args.placements);
  result.transition_frames = request.transition_frames;
  result.transition_seconds = request.graph.transition_seconds;
  result.output_duration_seconds = finished.output.duration_seconds;
  result.width = request.graph.frame.width;
  result.height = request.graph.frame.height;
  result.frame_rate = *request.a_roll.media.frame_rate;
  result.audio_source = args.a_roll_path;
  return result;
}

Task<Result<BrollRender>> render(EngineContext context, RenderBrollArgs args) {
  auto checking = probe_and_check(context, args);
  auto checked = co_await std::move(checking);
  CheckedRequest request = ZUVO_CO_TRY(std::move(checked));
  auto reading = read_through_window_list(context, args.b_roll_path, request.b_roll_file, request.b_roll.media,
                                          args.placements, request.graph);
  auto read = co_await std::move(reading);
  const BrollRead b_roll_read = ZUVO_CO_TRY(std::move(read));
  // FFmpeg reads the list, but the decoder is chosen for the B-roll itself.
  if (!request.b_roll.decode) {
    auto decode_probing = decode_probe_or_run(std::nullopt, request.b_roll_file, decoder_settings(context));
    auto decode_probed = co_await std::move(decode_probing);
    request.b_roll.decode = ZUVO_CO_TRY(std::move(decode_probed));
  }
  auto output = ZUVO_CO_TRY(reserve_artifact(context, args.output_name, kBrollExtension));
  // FFmpeg writes a partial file of this call's; the output name appears only once checked.
  const auto partial = ZUVO_CO_TRY(output.create_partial());
  auto building = build_command(context, args, request, b_roll_read, partial);
  auto built = co_await std::move(building);
  DualInputCommand command = ZUVO_CO_TRY(std::move(built));

  RenderTail tail{{PerformanceStage::broll_render, "FFmpeg B-roll render"}, rendered_as_asked(request.a_roll.media, request.graph.pacing)};
  tail.lineage = OutputLineage{std::move(request.lineage), request.audio.lossy};
  auto finishing = finish_render(context, std::move(tail), command.command, &output);
  auto finished = co_await std::move(finishing);
  FinishedRender done = ZUVO_CO_TRY(std::move(finished));
  co_return result_of(std::move(args), request, std::move(command), done);
}

}  // namespace

Task<Result<BrollRender>> render_broll(const EngineContext& context, RenderBrollArgs args) {
  return render(context, std::move(args));
}

}  // namespace zuvo
