/*
 * Offers the CapCut export as a tool: the handler passes the arguments to export_capcut_package,
 * awaits the task it gets back, and answers with the package facts as ordered JSON or with the
 * export's own error. The registration function binds that handler, its argument type and its
 * description to the tool name.
 */
#include "video/tools/video_export_capcut.h"

#include "video/args/export_capcut_args.h"
#include "video/capcut/capcut_export.h"
#include "video/engine/engine_context.h"
#include "video/workspace/source_stamp.h"

namespace zuvo {
namespace {

constexpr std::string_view kExportCapcutDescription =
    "Export a CapCut import package from a saved layered caption render report: uncaptioned input video, editable "
    "SRT from a selected layer, styled reference video, style notes and import instructions. Copies files without "
    "rendering/retranscribing; creates a new folder beside the input by default and a canonical artifact folder. "
    "This is NOT a native CapCut project and does not control CapCut. Input must be the intended clean timeline; "
    "existing baked-in text cannot be removed.";

Task<OperationOutcome> video_export_capcut(SharedContext context, ExportCapcutArgs args) {
  // compute_source_stamp is handed over uncalled, so the export decides when to take a stamp.
  auto exporting = export_capcut_package(*context, args, compute_source_stamp);
  auto exported = co_await std::move(exporting);
  if (!exported.ok()) co_return std::move(exported).error();
  co_return OrderedJson(std::move(exported).value());
}

}  // namespace

ToolRegistration video_export_capcut_tool() {
  return make_tool<ExportCapcutArgs>("video_export_capcut", kExportCapcutDescription, kWritingHints,
                                     video_export_capcut);
}

}  // namespace zuvo
