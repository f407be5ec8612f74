// A captioned edit handed to CapCut Desktop as an import package: byte copies of the clean
// video and the styled reference, one layer as SubRip, style notes, instructions and a
// manifest; first in the artifacts folder, then in the destination folder. Nothing is
// re-encoded and CapCut is never started.
#pragma once

#include <string_view>

#include "base/async.h"
#include "base/json.h"
#include "base/result.h"
#include "video/args/export_capcut_args.h"
#include "video/capcut/guarded_copy.h"

namespace zuvo {

struct EngineContext;

inline constexpr std::string_view kHandoffSameFile = "clean input and styled reference must be different files";
inline constexpr std::string_view kDestinationNotDirectory = "destination_directory must be an existing directory";
inline constexpr std::string_view kPackageFolderExists = "package folder already exists; choose a new output_name";

// The operation of video_export_capcut. Every check runs, in its fixed order, before the
// first write; a failure after that leaves what was written and names the folder to look
// at. Gives {canonical_package_path, capcut_import_verified, duration_seconds, files,
// native_capcut_project, package_path, source_unchanged, subtitle_cue_count}. Copies what
// it uses, so the arguments may go before it is awaited. `stamp` is compute_source_stamp
// but for tests.
Task<Result<Json>> export_capcut_package(const EngineContext& context, const ExportCapcutArgs& args,
                                         const SourceStampFunction& stamp);

}  // namespace zuvo
