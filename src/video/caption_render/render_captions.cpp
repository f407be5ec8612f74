/*
 * Runs a caption render from request to report. It first settles the request (source, audio
 * handling, canvas, cards), then reserves the output names and writes a replayable request file,
 * checks the effects, builds one FFmpeg command and hands it to the shared render tail with its
 * own failure and check steps. The report is written last, and a report that cannot be written
 * takes the video with it. The settled request, the reservations and the log live in one coroutine
 * frame, which the tail's callbacks refer to until the render has finished.
 */
#include "video/caption_render/render_captions.h"

#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "captions/caption_layer_planning.h"
#include "captions/caption_layout.h"
#include "captions/caption_layout_error.h"
#include "video/audio_mix/effect_checks.h"
#include "video/audio_mix/mix_output.h"
#include "video/caption_render/caption_card_sequence.h"
#include "video/caption_render/caption_command.h"
#include "video/caption_render/caption_layer_sources.h"
#include "video/caption_render/caption_overlay_graph.h"
#include "video/caption_render/caption_render_steps.h"
#include "video/caption_render/caption_request_value.h"
#include "video/caption_render/caption_stderr_log.h"
#include "video/child_runs/timed_child.h"
#include "video/encoding/audio_encoding.h"
#include "video/engine/engine_context.h"
#include "video/ffmpeg/filter_graph_args.h"
#include "video/media/stream_ends.h"
#include "video/render_tail/output_checks.h"
#include "video/render_tail/render_tail.h"
#include "video/sound_lineage/audio_lineage.h"
#include "video/transcript/whisper_transcription.h"
#include "video/workspace/artifact_reservation.h"
#include "video/workspace/new_file_writer.h"
#include "video/workspace/temp_files.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

constexpr std::string_view kCaptionTranscriptSuffix = "-caption-transcript.json";
constexpr std::string_view kCaptionReportSuffix = "-caption-report.json";
constexpr std::string_view kCaptionRequestSuffix = "-caption-request.json";
constexpr std::string_view kCaptionStderrLogSuffix = "-ffmpeg-stderr.log";
constexpr std::string_view kCaptionRetryPrefix = "caption-retry-";
constexpr std::size_t kCaptionRetryRandomLength = 6;
constexpr std::string_view kCardSequenceFolder = "card-sequence";

// The cards of the whole request, measured as the in-process stage "caption_preparation".
Result<CaptionPlan> plan_caption_cards(const EngineContext& context, const RenderCaptionsArgs& request,
                                       const CaptionOutputCanvas& canvas, double source_duration_seconds,
                                       const std::filesystem::path& caption_workspace) {
  // Opened before planning and closed on both outcomes below, so a failed plan is measured as
  // well.
  const auto stage = begin_stage_event(*context.performance, PerformanceStage::caption_preparation);
  // Without layers, the request's own cues and style are fitted. Both routes use layout_width, the
  // square-pixel width: a picture stored 720 wide and shown 1024 wide has its cards laid out at
  // 1024.
  Result<CaptionPlan> plan =
      request.layers.empty()
          ? fit_caption_text(request.cues, request.style, request.avoid_regions, canvas.layout_width, canvas.height,
                             source_duration_seconds, caption_workspace)
          : plan_caption_layers(request.layers, request.bottom_gradient, request.avoid_regions, canvas.layout_width,
                                canvas.height, source_duration_seconds, caption_workspace);
  if (plan.ok()) {
    finish_stage_event(*context.performance, stage, StageOutcome::succeeded, std::nullopt, "");
  } else {
    // Separates captions that could not be laid out from any other planning error.
    fail_stage_event(*context.performance, stage,
                     is_caption_layout_error(plan.error()) ? FailureClass::caption_layout
                                                           : FailureClass::caption_input);
  }
  return plan;
}

// The picture the output must show: the source turned upright, or the canvas in square pixels.
MediaInfo expected_caption_picture(const MediaInfo& source, const std::optional<CaptionCanvas>& canvas) {
  // Without a canvas the source itself is the expectation, rotation included. With one, stored and
  // displayed sizes are set alike, rotation is 0 and the pixel ratio is reset, because the graph
  // has already turned and scaled the picture.
  MediaInfo expected = source;
  if (canvas) {
    expected.width = expected.display_width = U64(canvas->width.value);
    expected.height = expected.display_height = U64(canvas->height.value);
    expected.display_rotation_degrees = I16(0);
    expected.pixel_ratio = {};
  }
  return expected;
}

Status check_captioned_output(const MediaInfo& source, const MediaInfo& output, const RenderCaptionsArgs& request,
                              double output_frames_per_second) {
  ZUVO_TRY(check_rendered_orientation(expected_caption_picture(source, request.canvas), output, std::nullopt));
  // Compares presence in both directions: lost sound and sound that the source never had both
  // fail.
  if (output.has_audio != source.has_audio) {
    return Error("caption render did not preserve the source audio-stream presence");
  }
  // A 60 s source at speed 1.5 should give 40 s, so 39.75 to 40.25 s is accepted.
  const double expected_seconds = source.duration_seconds / request.playback_speed;
  // Negated so that a duration that is not a number fails instead of passing.
  if (!(std::fabs(output.duration_seconds - expected_seconds) <= kCaptionDurationToleranceSeconds)) {
    return Error("caption render changed the source duration unexpectedly");
  }
  // Every picture is held to the output's end, so the picture lasts as long as the sound.
  return check_picture_length(expected_seconds, picture_length_tolerance(1 / output_frames_per_second, 1), output);
}

std::string exit_code_debug_form(const platform::ChildExit& exit) {
  // Exit code 1 reads Some(1); a child that ended without an exit code reads None.
  return exit.code ? "Some(" + std::to_string(*exit.code) + ")" : "None";
}

// The retry name the request file carries: a temporary entry's random name, which the
// entry keeps unique while the run lasts, with the output's extension.
Result<std::pair<TempFolder, std::string>> caption_retry_entry(std::string_view extension) {
  TempBuilder builder;
  builder.prefix = std::string(kCaptionRetryPrefix);
  builder.random_length = kCaptionRetryRandomLength;
  TempFolder entry = ZUVO_TRY(create_temp_entry(builder));
  // The entry's own name has no extension. It is added below, giving a name such as
  // caption-retry-a1b2c3.mp4, and the entry is returned with it so the caller can hold on to it.
  const std::string file_name = entry.path().filename().native();
  if (file_name.empty()) return Error("missing retry name");
  return std::pair{std::move(entry), file_name + "." + std::string(extension)};
}

// Writes the request file and, from then on, keeps it whatever follows.
Status write_caption_request(ArtifactReservation& request_file, const RenderCaptionsArgs& request,
                             const std::string& retry_name) {
  // A failed write returns here, before the reservation is marked, so only a file that was really
  // written is kept.
  ZUVO_TRY(write_json_atomic(request_file.path(), replayable_caption_request(request, retry_name)));
  request_file.mark_created();
  request_file.keep();
  return {};
}

// FFmpeg failed: its whole standard error goes to a new log beside the request.
Error failed_caption_render(const EngineContext& context, const std::string& stem, const platform::ChildOutput& ran,
                            CaptionStderrLog stderr_log, const ArtifactReservation& request_file) {
  // For the stem final this reserves final-ffmpeg-stderr.log. If the log cannot be reserved or
  // published, that error is returned in place of the render's.
  auto log = reserve_artifact(context, stem + std::string(kCaptionStderrLogSuffix), "log");
  if (!log.ok()) return std::move(log).error();
  if (auto written = std::move(stderr_log).publish(log->path()); !written.ok()) {
    return std::move(written).error().context("cannot write " + log->output_name());
  }
  log->mark_created();
  log->keep();
  // Names both the log and the request file, so the caller can read the cause and replay the
  // request; the excerpt gives the short form.
  return Error("FFmpeg caption render failed (exit " + exit_code_debug_form(ran.exit) +
               "); full stderr=" + workspace_display_path(context.workspace_root, log->path()) +
               "; resolved request=" + workspace_display_path(context.workspace_root, request_file.path()) +
               "; source unchanged. " + stderr_excerpt(ran.stderr_lines));
}

// What a request settles before any output name is held: the source, how its sound is kept,
// the canvas, the cards.
struct SettledRequest {
  // Filled by position at the end of settle, so a new field must take the same place in both.
  RenderCaptionsArgs request;
  std::string prompt;
  std::string extension;
  MediaInfo source;
  std::string audio_codec;
  // Decided once, then used for the lineage, the command and the output's lineage, which must
  // agree.
  bool copy_audio = false;
  // Empty when the source has no audio stream.
  std::optional<Lineage> lineage;
  CaptionOutputCanvas canvas;
  // Must stay alive until FFmpeg has finished, since the command reads files in it.
  TempFolder caption_workspace;
  CaptionPlan plan;
};

// Layers that transcribe get the words of one transcription, which reserves its own name.
Task<Status> fill_transcribed(EngineContext context, RenderCaptionsArgs* request, double duration) {
  // Works on the caller's request through a pointer, so the caller must await this task before it
  // moves or reads the request again.
  if (!any_layer_transcribes(request->layers)) co_return Status{};
  ZUVO_CO_TRY(check_transcribed_layers(request->layers));
  // The stem is settled before the transcription starts, so a bad output name does not cost a
  // transcription. The stem final gives final-caption-transcript.json.
  const auto transcript_stem = output_name_stem(request->output_name);
  if (!transcript_stem) co_return refusal("invalid output stem");
  auto transcribing = transcribe_standard(context, request->input_path, "auto",
                                          *transcript_stem + std::string(kCaptionTranscriptSuffix), true);
  auto transcribed = co_await std::move(transcribing);
  const TranscriptResult transcript = ZUVO_CO_TRY(std::move(transcribed));
  ZUVO_CO_TRY(fill_transcribed_layers(request->layers, transcript.words, duration));
  co_return Status{};
}

// The latest time the request's cues and avoid regions name on the source.
double asked_until_seconds(const RenderCaptionsArgs& request) {
  // Read only when planning has failed, to go with that error. Starts at 0, the result for a
  // request that names no times.
  double latest = 0;
  for (const auto& cue : request.cues) latest = std::max(latest, cue.end_seconds);
  for (const auto& layer : request.layers) {
    for (const auto& cue : layer.cues) latest = std::max(latest, cue.end_seconds);
  }
  for (const auto& region : request.avoid_regions) latest = std::max(latest, region.end_seconds);
  return latest;
}

Task<Result<SettledRequest>> settle(EngineContext context, RenderCaptionsArgs request) {
  // The prompt and the output name are checked first because they need no file or child process.
  const std::string prompt = ZUVO_CO_TRY(trimmed_creative_prompt(request.creative_prompt));
  ZUVO_CO_TRY(check_output_name(request.output_name));
  std::string extension = ZUVO_CO_TRY(mix_output_extension(request.output_name));
  auto probing = probe_media_content(context, request.input_path);
  auto probed = co_await std::move(probing);
  MediaInfo source = ZUVO_CO_TRY(std::move(probed));
  // Asked before the canvas is settled, which needs a displayed picture size and, without a
  // canvas, a frame rate.
  if (!source.has_video) co_return refusal("caption rendering requires a video stream");
  const double duration = source.duration_seconds;
  std::string audio_codec(audio_codec_for_output(request.output_name));
  const bool copy_audio = caption_audio_is_copied(request.playback_speed, !request.audio_effects.empty(),
                                                  source.audio_codec, audio_codec);
  // Re-encoded audio is never built on a known lossy delivery; copied audio may be.
  std::optional<Lineage> lineage;
  if (source.has_audio) {
    // The source comes first, followed by the effects in request order.
    std::vector<std::string> audio_inputs = {request.input_path};
    effect_input_paths(audio_inputs, request.audio_effects);
    lineage = ZUVO_CO_TRY(
        read_audio_lineage(context, audio_inputs, copy_audio ? LineageOperation::copy : LineageOperation::edit));
  }
  // Comes before both transcription and planning: a refused canvas costs neither, and the cards
  // need its layout width and height.
  CaptionOutputCanvas canvas = ZUVO_CO_TRY(settle_caption_canvas(request.canvas, source, request.playback_speed));
  auto scratch = create_scratch_dir();
  if (!scratch.ok()) co_return std::move(scratch).error().context("could not create caption workspace");
  // Saved sources are resolved before transcription, and both steps change request.layers in
  // place, so the planning below and the request file see the final layers.
  ZUVO_CO_TRY(resolve_saved_layer_sources(context.workspace_root, request.layers, request.input_path, duration));
  auto filling = fill_transcribed(context, &request, duration);
  if (Status filled = co_await std::move(filling); !filled.ok()) co_return std::move(filled).error();
  // The planner would read only the layers if both were given, and the cues would be dropped
  // without a word.
  if (!request.layers.empty() && !request.cues.empty()) co_return refusal("use either layers or legacy cues, not both");
  // Only the layer planner takes the gradient; the route for plain cues has no parameter for it.
  if (request.layers.empty() && request.bottom_gradient) co_return refusal("bottom_gradient requires layers");
  auto planned = plan_caption_cards(context, request, canvas, duration, scratch->path());
  if (!planned.ok()) ZUVO_CO_TRY(noting_stated_length(std::move(planned).error(), source, asked_until_seconds(request)));
  CaptionPlan plan = std::move(planned).value();
  co_return SettledRequest{std::move(request), prompt,        std::move(extension), std::move(source),
                           std::move(audio_codec), copy_audio, std::move(lineage),  std::move(canvas),
                           std::move(scratch).value(), std::move(plan)};
}

// Every name the render writes, held before its first write, and the request file written:
// from then on it stays, whatever follows.
struct CaptionArtifacts {
  // Worked out once and used for the report, the request and a failed render's log, so the names
  // match.
  std::string stem;
  ArtifactReservation video;
  ArtifactReservation report;
  ArtifactReservation request;
  // Holds the retry name the request file carries for as long as the run lasts.
  TempFolder retry_entry;
};

Result<CaptionArtifacts> reserve_and_write_request(const EngineContext& context, const SettledRequest& settled) {
  const RenderCaptionsArgs& request = settled.request;
  // The three names are taken before the request file is written; one that cannot be reserved
  // returns early and leaves no request file behind.
  auto video = ZUVO_TRY(reserve_artifact(context, request.output_name, settled.extension));
  const auto stem = output_name_stem(request.output_name);
  if (!stem) return refusal("output_name must have a valid filename stem");
  // An output of final.mp4 gives final-caption-report.json and, next, final-caption-request.json.
  auto report_file = ZUVO_TRY(reserve_artifact(context, *stem + std::string(kCaptionReportSuffix), "json"));
  auto request_file = ZUVO_TRY(reserve_artifact(context, *stem + std::string(kCaptionRequestSuffix), "json"));
  // Uses the settled extension, so a replay writes the same kind of file as this run.
  auto [retry_entry, retry_name] = ZUVO_TRY(caption_retry_entry(settled.extension));
  ZUVO_TRY(write_caption_request(request_file, request, retry_name));
  return CaptionArtifacts{*stem, std::move(video), std::move(report_file), std::move(request_file),
                          std::move(retry_entry)};
}

// The one FFmpeg command: the source, the cards, the effects, the graph.
Task<Result<CaptionCommand>> build_command(EngineContext context, const SettledRequest& settled,
                                           std::vector<std::filesystem::path> effect_files,
                                           std::filesystem::path partial) {
  const RenderCaptionsArgs& request = settled.request;
  const CaptionOutputCanvas& canvas = settled.canvas;
  // A speed change ends the pictures after it; without one the captioned pictures end.
  PacingAroundSpeed pacing{canvas.pacing, canvas.pacing};
  // At speed 1 the held and retimed pacings are the same; otherwise one applies while the cards
  // are laid over and the other after the speed change.
  if (request.playback_speed != 1.0) pacing = around_speed_change(canvas.pacing);
  // Differing widths make the graph narrow each card: laid out at 1024 for a picture 720 wide, a
  // card keeps its shape once shown.
  std::string graph =
      build_caption_overlay_graph(settled.plan.cards, settled.source.display_rotation_degrees.value, request.canvas,
                                  pacing.held, CardWidths{canvas.layout_width, canvas.width});
  // The card count sets where the effects' inputs start. The source is input 0, so the first
  // effect is input 1 without cards, 2 with one card and 3 with two or more, as the later cards
  // share one sequence.
  graph += caption_audio_and_speed_branches(CaptionAudioAndSpeed{
      request.audio_effects, settled.plan.cards.size(), request.playback_speed, pacing.retimed, settled.source.has_audio});
  // A long graph's file and the cards' sequence live in the caption workspace, which outlives the run.
  const std::filesystem::path& workspace = settled.caption_workspace.path();
  // Needs the finished graph, so it must follow the branches appended above.
  FilterGraphArgs graph_args = ZUVO_CO_TRY(filter_graph_args_in(graph, workspace));
  const std::filesystem::path card_sequence = workspace / kCardSequenceFolder;
  ZUVO_CO_TRY(link_card_sequence(settled.plan.cards, card_sequence));
  const auto source_file = ZUVO_CO_TRY(resolve_video_input(context.workspace_root, request.input_path));
  CaptionCommandPlan plan;
  for (const CaptionCard& card : settled.plan.cards) plan.card_images.push_back(card.image_path);
  plan.card_sequence = card_sequence;
  // Must stay in the order of request.audio_effects, because the graph refers to the effects by
  // input number.
  plan.effect_inputs = std::move(effect_files);
  plan.graph_args = std::move(graph_args.args);
  plan.output_rate = canvas.pacing.rate;
  // The stored width, not the layout width, which serves only the cards.
  plan.output_width = canvas.width;
  plan.output_height = canvas.height;
  plan.playback_speed = request.playback_speed;
  plan.source_has_audio = settled.source.has_audio;
  plan.copy_audio = settled.copy_audio;
  plan.audio_codec = settled.audio_codec;
  plan.source_duration_seconds = settled.source.duration_seconds;
  // The same default the request file records, so a replay encodes at the same quality.
  plan.quality = effective_quality(request.quality);
  // The partial file, not the reserved output name.
  plan.output = std::move(partial);
  auto building = build_caption_command(context, request.input_path, source_file, std::move(plan));
  co_return co_await std::move(building);
}

// Takes the settled request and the command by value because it moves parts out of both; neither
// is usable by the caller afterwards.
CaptionRenderReport report_of(SettledRequest settled, const CaptionArtifacts& artifacts, const EngineContext& context,
                              CaptionCommand command, const FinishedRender& finished) {
  RenderCaptionsArgs& request = settled.request;
  CaptionRenderReport report;
  report.playback_speed = request.playback_speed;
  // Divides the cards' windows itself, since the plan stays in source time whatever the speed.
  report.cues = card_to_cue_report(settled.plan.cards, request.playback_speed);
  if (request.playback_speed != 1.0) {
    // Copied before the retiming below changes the originals. At speed 2 a cue from 4 to 6 s stays
    // so in source_layers and becomes 2 to 3 s in layers.
    report.source_layers = request.layers;
    report.source_audio_effects = request.audio_effects;
    retime_cues(request.layers, request.playback_speed);
    retime_audio_effects(request.audio_effects, request.playback_speed);
  }
  report.audio_effects = std::move(request.audio_effects);
  report.acceleration =
      build_acceleration_report({std::move(command.source_decode)}, finished.run.stderr_lines.kept_text());
  report.encoder = std::move(command.encoder);
  report.input_path = request.input_path;
  report.output_path = finished.output.path;
  report.report_path = workspace_display_path(context.workspace_root, artifacts.report.path());
  report.creative_prompt = settled.prompt;
  report.input_duration_seconds = settled.source.duration_seconds;
  // The measured length of the output, not the source's length divided by the speed.
  report.output_duration_seconds = finished.output.duration_seconds;
  report.avoid_region_count = request.avoid_regions.size();
  report.face_safe = settled.plan.face_safe;
  report.width = settled.canvas.width;
  report.height = settled.canvas.height;
  // Moved out only after the retiming, so these are the layers in output time.
  report.layers = std::move(request.layers);
  report.bottom_gradient = request.bottom_gradient;
  report.canvas = request.canvas;
  return report;
}

Task<Result<CaptionRenderReport>> render_captions_owned(EngineContext context, RenderCaptionsArgs request) {
  auto settling = settle(context, std::move(request));
  auto settled_or = co_await std::move(settling);
  SettledRequest settled = ZUVO_CO_TRY(std::move(settled_or));
  // The request file is on disk before the effects are checked, so a refused effect still leaves
  // it to be corrected and replayed.
  CaptionArtifacts artifacts = ZUVO_CO_TRY(reserve_and_write_request(context, settled));
  auto checking_effects = validate_audio_effects(context, settled.request.audio_effects, settled.source);
  auto checked_effects = co_await std::move(checking_effects);
  std::vector<std::filesystem::path> effect_files = ZUVO_CO_TRY(std::move(checked_effects));
  // FFmpeg writes a partial file of this call's; the output name appears only once checked.
  const std::filesystem::path partial = ZUVO_CO_TRY(artifacts.video.create_partial());
  auto building = build_command(context, settled, std::move(effect_files), partial);
  auto built = co_await std::move(building);
  CaptionCommand command = ZUVO_CO_TRY(std::move(built));
  CaptionStderrLog stderr_log = ZUVO_CO_TRY(CaptionStderrLog::create_in(context.artifacts_dir));
  // Attached before the tail runs the command, or the first output would miss the log.
  stderr_log.attach(command.command);

  RenderTail tail{{PerformanceStage::caption_render, "FFmpeg caption render"}};
  // Captures by reference: the artifacts, the log and the context must stay in place until
  // finish_render has been awaited. It moves the log away, so it can serve one failure only.
  tail.run.failure = [&](const platform::ChildOutput& ran) {
    artifacts.video.remove_created();
    return failed_caption_render(context, artifacts.stem, ran, std::move(stderr_log), artifacts.request);
  };
  // Reads the settled request by reference, which is why report_of may take it over only after the
  // render is done.
  tail.check = [&](const MediaInfo& output) {
    return refused_unless_ok(check_captioned_output(settled.source, output, settled.request, settled.canvas.fps));
  };
  if (settled.lineage) {
    // The flag is true only for sound encoded anew as AAC. A copied stream loses nothing further
    // and ALAC is lossless, so both give false.
    tail.lineage = OutputLineage{std::move(*settled.lineage), !settled.copy_audio && settled.audio_codec == "aac"};
  }
  auto finishing = finish_render(context, std::move(tail), command.command, &artifacts.video);
  auto finished = co_await std::move(finishing);
  FinishedRender done = ZUVO_CO_TRY(std::move(finished));

  // Built after the last callback has run, because it empties settled and command.
  CaptionRenderReport report = report_of(std::move(settled), artifacts, context, std::move(command), done);
  // Writes only a new file. On failure the video is removed as well, so no captioned video is left
  // without its report.
  if (auto written = write_new_file_synced(artifacts.report.path(), write_creative_render_report(report)); !written.ok()) {
    // Only the video this call published goes; a file another writer put at the
    // report's name stays as it is.
    artifacts.video.remove_created();
    co_return std::move(written).error().context("could not write caption report");
  }
  // Marked and kept only once the write has succeeded; the early return above leaves the
  // reservation unmarked.
  artifacts.report.mark_created();
  artifacts.report.keep();
  co_return report;
}

}  // namespace

Task<Result<CaptionRenderReport>> render_captions(const EngineContext& context, RenderCaptionsArgs request) {
  // The context is copied and the request moved into the coroutine's own frame, so the returned
  // task does not depend on the caller's objects staying alive.
  return render_captions_owned(context, std::move(request));
}

}  // namespace zuvo
