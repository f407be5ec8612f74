// Finding FFmpeg, FFprobe and whisper-cli, and proving that one starts.
// A bundle is all or nothing: once any of the three lies beside the engine,
// all three must, and the search path is never consulted.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/async.h"
#include "base/result.h"
#include "video/engine/tool_paths.h"

namespace zuvo {

inline constexpr std::string_view kFfmpegProgramName = "ffmpeg";
inline constexpr std::string_view kFfprobeProgramName = "ffprobe";
inline constexpr std::string_view kWhisperCliProgramName = "whisper-cli";

// The programs beside `executable` (canonical paths), or the bare names when
// none is there. Nothing is started.
Result<ToolPaths> discover_tools(const std::filesystem::path& executable);

// `Bundled` or `DevelopmentPath`, as the start-up line names them.
std::string_view tool_source_label(ToolSource source);

// Runs `program -version` (standard input from /dev/null, output discarded)
// and succeeds only on exit status 0. A bare name is found on the search path.
// The path is copied into the task (g++ 12 corrupts by-value arguments that a
// `co_await` expression keeps alive).
Task<Status> check_required_tool(const std::filesystem::path& program);

// One start of `program -version` that serves both its required-tool check and a reader
// of what it writes, so start-up pays FFmpeg's start once. Standard error is discarded.
struct CheckedToolOutput {
  // The check's outcome, with the same messages as check_required_tool.
  Status check;
  // Standard output, only when the check passed.
  std::optional<std::string> stdout_bytes;
};
Task<CheckedToolOutput> check_required_tool_keeping_output(const std::filesystem::path& program);

}  // namespace zuvo
