/*
 * Offers subtitle export from a saved transcript as a tool. The handler is a thin coroutine round
 * export_subtitles: it awaits the task, then turns a success into ordered JSON and passes a
 * failure on unchanged.
 */
#include "video/tools/video_export_subtitles.h"

#include "video/args/transcript_tool_args.h"
#include "video/engine/engine_context.h"
#include "video/subtitles/subtitle_export.h"

namespace zuvo {
namespace {

constexpr std::string_view kExportSubtitlesDescription =
    "Export timed SRT or VTT from an existing Zuvo transcript without retranscribing. Saves an immutable artifact "
    "and by default an identical subtitle file beside the source. Caption styling is not encoded in these "
    "plain-text formats.";

Task<OperationOutcome> video_export_subtitles(SharedContext context, ExportSubtitlesArgs args) {
  // context and args are by-value parameters kept in this coroutine's frame, so references to them
  // hold until the await below is done.
  auto exporting = export_subtitles(*context, args);
  auto exported = co_await std::move(exporting);
  if (!exported.ok()) co_return std::move(exported).error();
  co_return OrderedJson(std::move(exported).value());
}

}  // namespace

ToolRegistration video_export_subtitles_tool() {
  return make_tool<ExportSubtitlesArgs>("video_export_subtitles", kExportSubtitlesDescription, kWritingHints,
                                        video_export_subtitles);
}

}  // namespace zuvo
