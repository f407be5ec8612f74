#include "video/keep_range/keep_range_render.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/async.h"
#include "base/run_alongside.h"
#include "video/acceleration/decode_choice.h"
#include "video/acceleration/input_probes.h"
#include "video/child_runs/diagnostic_line.h"
#include "video/encoding/encoder_selection.h"
#include "video/engine/engine_context.h"
#include "video/ffmpeg/filter_graph_args.h"
#include "video/ffmpeg/input_seek.h"
#include "video/ffmpeg/log_level.h"
#include "video/keep_range/render_plan.h"
#include "video/keep_range/spliced_encode.h"
#include "video/keep_range/stale_display_matrix.h"
#include "video/media/cut_timeline.h"
#include "video/media/stream_ends.h"
#include "video/render_tail/render_tail.h"
#include "video/sound_lineage/audio_lineage.h"
#include "video/workspace/artifact_reservation.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

// Without probed dimensions the bit rate is sized for full HD.
constexpr std::uint64_t kFallbackWidth = 1920;
constexpr std::uint64_t kFallbackHeight = 1080;

// Every render but the audio context decodes video. Decided from the request alone so the
// decode probe and the frame listing can start beside the input probe; a bad output name
// is reported later, in the render's order.
bool decodes_video(const KeepRangeRequest& request) {
  const auto container = cut_output_container(request.output_name);
  return container.ok() && *container != CutContainer::m4a;
}

struct InputFacts {
  InputProbes probes;
  AudioInputStamps stamps;
  // Its failure is reported where the plan needs it, after the checks before it.
  Result<CutTimeline> timeline;
};

// The helpers of the input probe: the lineage's hash and the cut's timeline, listed around
// the kept ranges for a video output (the probe decides later whether that listing serves).
Task<std::pair<AudioInputStamps, Result<CutTimeline>>> stamp_and_list(EngineContext context, std::string input_path,
                                                                      std::vector<ClipRange> ranges, bool video) {
  auto stamping = stamp_audio_inputs_beside(context.workspace_root, {input_path});
  const auto file = resolve_video_input(context.workspace_root, input_path);
  if (!file.ok()) {
    // The input probe reports why it does not resolve.
    auto stamps = co_await std::move(stamping);
    co_return std::pair{std::move(stamps), Result<CutTimeline>(file.error())};
  }
  // A failed listing must not end the hashing beside it; it is reported later, in order.
  // Sound alone still lists the file's end, which tells what the file holds.
  std::vector<ListingInterval> to_the_end = {{kPastAnyEndSeconds, std::nullopt}};
  auto listing = failure_as_value(video ? probe_cut_timeline_around(context, *file, ranges)
                                        : probe_cut_timeline(context, *file, true, std::move(to_the_end)));
  auto both = run_alongside(std::move(listing), std::move(stamping));
  auto done = co_await std::move(both);
  auto [timeline, stamps] = std::move(done).value();
  co_return std::pair{std::move(stamps), std::move(timeline)};
}

// The input probe, the decode probe, the lineage's hash and the cut's timeline, side by side.
Task<Result<InputFacts>> probe_input(EngineContext context, KeepRangeRequest request) {
  const bool video = decodes_video(request);
  auto probing = probe_input_and_decoder(context, request.input_path, video, HeldLength::from_render_listing);
  auto helping = stamp_and_list(context, request.input_path, request.keep_ranges, video);
  auto all = run_alongside(std::move(probing), std::move(helping));
  auto probed = co_await std::move(all);
  if (!probed.ok()) co_return std::move(probed).error();
  auto [probes, rest] = std::move(probed).value();
  co_return InputFacts{std::move(probes), std::move(rest.first), std::move(rest.second)};
}

// Every read keeps its decoder, with a frame in flight per thread, for the whole encode,
// while the reads are decoded one after another. With several reads the machine's cores
// are shared among them: a 1080p cut read in 8 parts peaked at 821 MB with a decoder
// thread per core, 346 MB with one each, against 304 MB for one read, in the same time.
std::vector<std::string> read_decoder_threads(std::size_t reads) {
  if (reads < 2) return {};
  return {"-threads", std::to_string(std::max<std::size_t>(1, online_processors() / reads))};
}

struct RenderedCommand {
  platform::ChildCommand command;
  std::vector<InputAcceleration> inputs;
  EncoderChoice encoder;
};

// The whole FFmpeg command: the input with its decoder (none for the audio context), the
// spliced audio, graph and maps, video encoder, audio codec and output. Probes run here,
// before the render.
Task<Result<RenderedCommand>> build_command(EngineContext context, KeepRangeRequest request, KeepRangePlan plan,
                                            std::vector<std::string> graph_args, MediaInfo input,
                                            std::filesystem::path input_file,
                                            std::optional<DecodeProbe> decode_probe,
                                            std::filesystem::path output_file) {
  RenderedCommand out;
  out.command.program = context.tools.ffmpeg;
  out.command.args = {"-hide_banner", "-nostdin", "-noautorotate"};
  if (plan.audio_only) {
    write_diagnostic_line(kAudioContextLine);
    // No decoded input brings the log level here.
    append_ffmpeg_log_level(out.command.args, FfmpegLogLevel::info);
  } else {
    auto probing = decode_probe_or_run(std::move(decode_probe), input_file, decoder_settings(context));
    auto probed = co_await std::move(probing);
    const DecodeProbe decoder = ZUVO_CO_TRY(std::move(probed));
    // One decoder choice for the input, however many reads it takes.
    const auto threads = read_decoder_threads(plan.video_reads.size());
    for (std::size_t k = 0; k < plan.video_reads.size(); ++k) {
      // "-noautorotate" is an option of the input it precedes.
      if (k > 0) out.command.args.emplace_back("-noautorotate");
      const auto seek = input_seek_args(plan.video_reads[k].seek);
      out.command.args.insert(out.command.args.end(), seek.begin(), seek.end());
      out.command.args.insert(out.command.args.end(), threads.begin(), threads.end());
      if (k == 0) {
        auto added = ZUVO_CO_TRY(
            add_probed_input(std::move(out.command), request.input_path, input_file, decoder, context.decoder));
        out.command = std::move(added.command);
        out.inputs.push_back(std::move(added.acceleration));
      } else {
        const auto again = decoded_input_args(out.inputs.front(), input_file);
        out.command.args.insert(out.command.args.end(), again.begin(), again.end());
      }
    }
  }
  if (plan.audio_layout) {
    const auto audio_input = spliced_audio_input_args(*plan.audio_layout);
    out.command.args.insert(out.command.args.end(), audio_input.begin(), audio_input.end());
  }
  const auto maps = filter_and_map_args(plan, graph_args);
  out.command.args.insert(out.command.args.end(), maps.begin(), maps.end());
  if (plan.container == CutContainer::m4a) {
    out.encoder = EncoderChoice{"aac", false, std::nullopt};
  } else {
    const std::uint64_t width = input.width ? input.width->value : kFallbackWidth;
    const std::uint64_t height = input.height ? input.height->value : kFallbackHeight;
    auto selecting = select_encoder(context.encoder_selector, std::move(out.command), width, height, request.quality);
    auto selected = co_await std::move(selecting);
    if (!selected.ok()) co_return std::move(selected).error();
    out.command = std::move(selected->command);
    out.encoder = std::move(selected->choice);
    const auto timing = frame_timing_args(plan, out.encoder);
    out.command.args.insert(out.command.args.end(), timing.begin(), timing.end());
  }
  const auto tail = audio_and_output_args(plan, output_file);
  out.command.args.insert(out.command.args.end(), tail.begin(), tail.end());
  co_return out;
}

// At speed 1.0 the output lasts the time owed, one segment per range, with the input's audio.
ExpectedOutput expected_output(const KeepRangePlan& plan, const MediaInfo& input) {
  ExpectedOutput expected;
  expected.duration_seconds = total_seconds(plan.owed_ranges);
  expected.segments = plan.owed_ranges.size();
  expected.frame_seconds = frame_seconds_of(input);
  expected.audio = input.has_audio;
  expected.picture_seconds = plan.picture_seconds;
  return expected;
}

KeepRangeRender outcome_of(const KeepRangeRequest& request, const KeepRangePlan& plan, const MediaInfo& input,
                           const MediaInfo& output, RenderedCommand rendered,
                           AccelerationReport acceleration, std::filesystem::path output_file) {
  KeepRangeRender out;
  out.input_path = request.input_path;
  out.output_path = output.path;
  out.input_duration_seconds = input.duration_seconds;
  out.output_duration_seconds = output.duration_seconds;
  out.kept_ranges = plan.cut_ranges;
  out.removed_seconds = std::max(0.0, input.duration_seconds - total_seconds(plan.cut_ranges));
  out.playback_speed = request.playback_speed;
  if (const auto* fades = std::get_if<EdgeFades>(&request.joins)) out.audio_fade_ms = fades->audio_fade_ms;
  out.applied_audio_fade_seconds = plan.applied_audio_fade_seconds;
  out.acceleration = std::move(acceleration);
  out.encoder = std::move(rendered.encoder);
  out.output_file = std::move(output_file);
  out.output_info = output;
  return out;
}

// A cut's own naming, or the caller's.
RenderNaming naming_of(const KeepRangeRequest& request, CutContainer container) {
  if (request.naming) return *request.naming;
  RenderNaming naming;
  if (container == CutContainer::m4a) naming.stage = PerformanceStage::audio_context_render;
  return naming;
}

// The input probed and the request checked against it, up to the plan.
struct PlannedCut {
  InputProbes probes;
  std::filesystem::path input_file;
  ArtifactReservation reservation;
  std::optional<Lineage> lineage;
  KeepRangePlan plan;
};

Task<Result<PlannedCut>> probe_and_plan(EngineContext context, KeepRangeRequest request) {
  if (const auto* fades = std::get_if<EdgeFades>(&request.joins)) {
    ZUVO_CO_TRY(check_audio_fade_ms(fades->audio_fade_ms));
  }
  auto probing = probe_input(context, request);
  auto probed = co_await std::move(probing);
  InputFacts facts = ZUVO_CO_TRY(std::move(probed));
  // The listing holds the file's end: the ranges are checked against what the file holds.
  if (facts.timeline.ok()) bound_by_content(facts.probes.media, stream_ends_of(*facts.timeline));
  const MediaInfo& input = facts.probes.media;
  if (!input.has_video) co_return Error("input has no video stream", ErrorKind::invalid_input);
  ZUVO_CO_TRY(noting_stated_length(validate_keep_ranges(request.keep_ranges, input.duration_seconds), input,
                                   latest_end_seconds(request.keep_ranges)));
  auto input_file = ZUVO_CO_TRY(resolve_video_input(context.workspace_root, request.input_path));
  const CutContainer container = ZUVO_CO_TRY(cut_output_container(request.output_name));
  if (container == CutContainer::m4a && !input.has_audio) {
    co_return Error("audio context output requires an audio stream", ErrorKind::invalid_input);
  }
  auto reservation = ZUVO_CO_TRY(reserve_artifact(context, request.output_name, container_extension(container)));
  std::optional<Lineage> lineage;
  if (input.has_audio) {
    const auto operation = container == CutContainer::m4a ? LineageOperation::diagnostic : LineageOperation::edit;
    lineage = ZUVO_CO_TRY(read_audio_lineage(context, facts.stamps, operation));
  }
  if (container != CutContainer::m4a) {
    auto listing = whole_listing_unless_decided(context, input_file, request.keep_ranges, input,
                                                std::move(facts.timeline));
    facts.timeline = co_await std::move(listing);
  }
  const CutTimeline timeline = ZUVO_CO_TRY(std::move(facts.timeline));
  KeepRangePlan plan = ZUVO_CO_TRY(plan_keep_range_render(request, input, container, timeline));
  co_return PlannedCut{std::move(facts.probes), std::move(input_file), std::move(reservation), std::move(lineage),
                       std::move(plan)};
}

// The encoder, fed the spliced sound where the input has any; a decoder failure stops the
// encoder, so it is told before the encoder's exit.
RenderRunner spliced_run(std::shared_ptr<PerformanceReport> report, PerformanceStage stage,
                         platform::ChildCommand command, std::optional<AudioSplice> splice) {
  return [report = std::move(report), stage, command = std::move(command),
          splice = std::move(splice)]() -> Task<Result<FedRun>> {
    auto running = run_spliced_encode(report, stage, command, splice);
    auto ran = co_await std::move(running);
    if (!ran.ok()) co_return std::move(ran).error();
    co_return FedRun{std::move(ran->encoder), std::move(ran->audio)};
  };
}

// The cut's checks of what it wrote: an audio context is audio alone; a picture upright as
// asked; a retimed output within its own tolerance, kept for diagnosis when not; else what
// was owed.
OutputCheck cut_as_asked(KeepRangeRequest request, KeepRangePlan plan, MediaInfo input) {
  return [request = std::move(request), plan = std::move(plan),
          input = std::move(input)](const MediaInfo& output) -> std::optional<OutputRefusal> {
    if (plan.audio_only) {
      if (!output.has_audio || output.has_video) {
        return OutputRefusal{Error("audio context output must have audio and no video")};
      }
    } else if (auto refused = refused_unless_ok(check_rendered_orientation(input, output, request.baked_rotation))) {
      return refused;
    }
    if (!plan.retimed) return refused_unless_ok(check_rendered_output(expected_output(plan, input), output));
    const auto frames_per_second = nominal_frame_rate(input);
    if (!frames_per_second.ok()) return OutputRefusal{frames_per_second.error()};
    if (retimed_duration_matches(input, output, plan.owed_ranges, request.playback_speed, *frames_per_second)) {
      return std::nullopt;
    }
    return OutputRefusal{Error("speed render audio presence/duration mismatch; diagnostic artifact retained at " +
                               output.path),
                         true};
  };
}

// A stale display matrix is cleared where the picture was turned upright; none for audio.
std::function<Task<Result<std::optional<MediaInfo>>>(MediaInfo)> display_matrix_repair(
    EngineContext context, PerformanceStage stage, MediaInfo input, bool audio_only, std::filesystem::path partial) {
  if (audio_only) return nullptr;
  return [context = std::move(context), stage, input = std::move(input),
          partial = std::move(partial)](MediaInfo output) -> Task<Result<std::optional<MediaInfo>>> {
    if (!has_stale_display_matrix(input, output)) co_return std::optional<MediaInfo>{};
    auto repairing = clear_stale_display_matrix(context, stage, partial);
    auto repaired = co_await std::move(repairing);
    if (!repaired.ok()) co_return std::move(repaired).error();
    co_return std::optional<MediaInfo>(std::move(repaired).value());
  };
}

Task<Result<KeepRangeRender>> render(EngineContext context, KeepRangeRequest request) {
  auto planning = probe_and_plan(context, request);
  auto planned = co_await std::move(planning);
  PlannedCut cut = ZUVO_CO_TRY(std::move(planned));
  const KeepRangePlan& plan = cut.plan;
  const MediaInfo& input = cut.probes.media;
  const FilterGraphArgs graph = ZUVO_CO_TRY(filter_graph_args(plan.filter_graph));
  // FFmpeg writes a partial file of this call's; the output name appears only once checked.
  const auto partial = ZUVO_CO_TRY(cut.reservation.create_partial());
  auto building = build_command(context, request, plan, graph.args, input, cut.input_file,
                                std::move(cut.probes.decode), partial);
  auto built = co_await std::move(building);
  RenderedCommand rendered = ZUVO_CO_TRY(std::move(built));

  const RenderNaming naming = naming_of(request, plan.container);
  std::optional<AudioSplice> splice;
  if (plan.audio_layout) {
    splice = AudioSplice{cut.input_file, *plan.audio_layout, plan.audio_pieces, plan.audio_fill_frames, plan.audio_reads};
  }
  RenderTail tail{{naming.stage, naming.name}, cut_as_asked(request, plan, input)};
  if (cut.lineage) tail.lineage = OutputLineage{std::move(*cut.lineage), plan.audio_codec == "aac"};
  tail.repair = display_matrix_repair(context, naming.stage, input, plan.audio_only, partial);
  RenderRunner runner = spliced_run(context.performance, naming.stage, rendered.command, std::move(splice));
  auto finishing = finish_render(context, std::move(tail), std::move(runner), &cut.reservation);
  auto finished = co_await std::move(finishing);
  FinishedRender done = ZUVO_CO_TRY(std::move(finished));
  AccelerationReport acceleration =
      plan.audio_only ? audio_only_acceleration_report()
                      : build_acceleration_report(rendered.inputs, done.run.stderr_lines.kept_text());
  co_return outcome_of(request, plan, input, done.output, std::move(rendered),
                       std::move(acceleration), cut.reservation.path());
}

}  // namespace

Task<Result<KeepRangeRender>> render_keep_ranges(const EngineContext& context, KeepRangeRequest request) {
  return render(context, std::move(request));
}

Task<Result<KeepRangeRender>> render_keep_ranges_1x(const EngineContext& context, std::string input_path,
                                                    std::vector<ClipRange> keep_ranges, std::uint16_t audio_fade_ms,
                                                    std::string output_name, RenderQuality quality) {
  KeepRangeRequest request;
  request.input_path = std::move(input_path);
  request.keep_ranges = std::move(keep_ranges);
  request.joins = EdgeFades{audio_fade_ms};
  request.output_name = std::move(output_name);
  request.quality = quality;
  request.playback_speed = 1.0;
  return render(context, std::move(request));
}

}  // namespace zuvo
