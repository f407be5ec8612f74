// Asks FFprobe what a media file is. Every call runs FFprobe again, measured
// as an `inspect` stage of the performance report.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/async.h"
#include "base/result.h"
#include "platform/child_process.h"
#include "video/engine/engine_context.h"
#include "video/media/media_info.h"

namespace zuvo {

// The probe's one command line: format and stream entries, rotation from the
// side data and the older tag, JSON on standard output.
platform::ChildCommand ffprobe_command(const std::filesystem::path& ffprobe, const std::filesystem::path& file);

// FFprobe's standard output for `command`, measured as an inspect run: "failed to launch
// ffprobe" over a launch failure; a run that fails is "ffprobe could not inspect
// <display_name>: " and its standard error's excerpt, of `failure_kind`.
Task<Result<std::string>> run_ffprobe_command(std::shared_ptr<PerformanceReport> performance,
                                                 platform::ChildCommand command, std::string display_name,
                                                 ErrorKind failure_kind);

// Both entries copy what they use into the task they return, so the context
// and the arguments may go before it is awaited. They take references: g++ 12
// corrupts by-value arguments that a `co_await` expression keeps alive.

// Probes `file`, which the caller has already made safe; `display_name` is
// what the record and the messages call it.
Task<Result<MediaInfo>> run_ffprobe(const EngineContext& context, std::string_view display_name,
                                    const std::filesystem::path& file);

// Resolves a workspace-relative video path (errors unchanged), then probes it
// under the name the caller wrote.
Task<Result<MediaInfo>> probe_media(const EngineContext& context, std::string_view relative_path);

}  // namespace zuvo
