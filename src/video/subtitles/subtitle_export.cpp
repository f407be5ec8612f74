/*
 * Loads a saved transcript, probes the video it came from, builds the cues and writes one subtitle
 * text to a reserved artifact and, if asked, to a second file beside the video. The artifact is
 * reserved before the second target is worked out, because the two paths have to be compared. Both
 * files are written from the same string, which is why their contents match.
 */
#include "video/subtitles/subtitle_export.h"

#include "base/text.h"
#include "platform/files.h"
#include "video/engine/engine_context.h"
#include "video/media/stream_ends.h"
#include "video/subtitles/caption_word_cues.h"
#include "video/transcript/transcript_loader.h"
#include "video/workspace/artifact_reservation.h"
#include "video/workspace/new_file_writer.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

// Where the copy beside the source goes, or none when it is the artifact itself or not asked for.
Result<std::optional<std::filesystem::path>> beside_source_target(const EngineContext& context,
                                                                  const ExportSubtitlesArgs& args,
                                                                  std::string_view source_path,
                                                                  const std::filesystem::path& artifact) {
  // Resolved whatever export_beside_source says: a transcript of no video cannot be exported.
  const auto source = ZUVO_TRY(resolve_video_input(context.workspace_root, source_path));
  // When the source video itself lies in the artifact's folder, this path can equal the
  // artifact's. That case gives no second target, since a second exclusive create of the same file
  // would fail.
  const auto beside = source.parent_path() / std::filesystem::path(args.output_name);
  if (!args.export_beside_source.value_or(true) || beside == artifact) return std::optional<std::filesystem::path>();
  // Not following links: a dangling link there would fail the exclusive create only
  // after the artifact was written.
  if (platform::status_of_link(beside).ok()) {
    return Error(std::string(kSubtitleExportExists) + display_path(beside), ErrorKind::already_exists);
  }
  return std::optional<std::filesystem::path>(beside);
}

Task<Result<Json>> run_subtitle_export(EngineContext context, ExportSubtitlesArgs args) {
  auto loaded = load_transcript(context.workspace_root, args.transcript_path);
  if (!loaded.ok()) co_return std::move(loaded).error();
  const TranscriptResult transcript = std::move(loaded).value();
  auto probed = co_await probe_media_content(context, transcript.input_path);
  if (!probed.ok()) co_return std::move(probed).error();
  const double duration = probed->duration_seconds;
  // With a duration of 10.0, a last word ending at 10.0005 passes and is later clipped to 10.0 by
  // words_to_caption_cues; one ending at 10.002 is refused. The call to back() needs a transcript
  // with at least one word.
  if (transcript.words.back().end_seconds > duration + kTranscriptEndToleranceSeconds) {
    co_return refusal(kTranscriptBeyondSource);
  }
  auto word_cues = words_to_caption_cues(transcript.words, duration);
  if (!word_cues.ok()) co_return std::move(word_cues).error();
  const std::uint64_t words_per_cue = args.words_per_cue ? args.words_per_cue->value : 1;
  auto cues = group_caption_words(*word_cues, words_per_cue);
  if (!cues.ok()) co_return std::move(cues).error();

  const std::string_view extension = enum_word(args.format);
  auto reserved = reserve_artifact(context, args.output_name, extension);
  if (!reserved.ok()) co_return std::move(reserved).error();
  ArtifactReservation artifact = std::move(reserved).value();
  auto beside = beside_source_target(context, args, transcript.input_path, artifact.path());
  if (!beside.ok()) co_return std::move(beside).error();
  // Rendered before either write because it can still fail, for instance on a cue too short for
  // millisecond precision.
  auto text = write_subtitles(*cues, args.format);
  if (!text.ok()) co_return std::move(text).error();

  if (auto written = write_new_file_synced(artifact.path(), *text); !written.ok()) {
    co_return std::move(written).error();
  }
  // Reached only after the whole text is written; each earlier return leaves the reservation
  // neither marked nor kept.
  artifact.mark_created();
  artifact.keep();
  const std::string output_path = workspace_display_path(context.workspace_root, artifact.path());
  // Stays null when the caller turned the second file off. Otherwise it names the copy, or the
  // artifact itself when both paths are the same.
  Json export_path = nullptr;
  if (*beside) {
    // A failure here leaves the artifact: it is whole and already this call's output.
    if (auto copied = write_new_file_synced(**beside, *text); !copied.ok()) co_return std::move(copied).error();
    export_path = workspace_display_path(context.workspace_root, **beside);
  } else if (args.export_beside_source.value_or(true)) {
    export_path = output_path;
  }
  Json result = Json::object();
  result["cue_count"] = cues->size();
  result["export_path"] = std::move(export_path);
  result["output_path"] = output_path;
  result["transcript_path"] = args.transcript_path;
  co_return result;
}

}  // namespace

// A plain function, not a coroutine: the call copies both references into the by-value parameters
// of run_subtitle_export, whose frame then owns them across its suspension.
Task<Result<Json>> export_subtitles(const EngineContext& context, const ExportSubtitlesArgs& args) {
  return run_subtitle_export(context, args);
}

}  // namespace zuvo
