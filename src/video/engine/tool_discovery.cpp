/*
 * Decides which FFmpeg, FFprobe and whisper-cli the engine will run, and checks that a given
 * program starts. Discovery looks beside the engine executable first: one program found there
 * commits it to the whole bundle, and bare names are used only when none is there. The checks are
 * separate tasks that run a program with "-version" and turn its launch and exit status into a
 * Status, with or without its output.
 */
#include "video/engine/tool_discovery.h"

#include <array>
#include <optional>

#include "base/text.h"
#include "platform/child_process.h"
#include "platform/files.h"
#include "video/workspace/temp_files.h"

namespace zuvo {
namespace {

// The order is a contract: bundled_tools reads index 0 as FFmpeg, 1 as FFprobe and 2 as
// whisper-cli.
constexpr std::array<std::string_view, 3> kProgramNames = {kFfmpegProgramName, kFfprobeProgramName,
                                                           kWhisperCliProgramName};

// Present means anything at all is there, a dangling link included.
Result<bool> is_present(const std::filesystem::path& candidate) {
  auto status = platform::status_of_link(candidate);
  if (status.ok()) return true;
  if (status.error().kind() == ErrorKind::not_found) return false;
  return std::move(status).error().context("inspect bundled tool " + display_path(candidate));
}

// Stricter than is_present: a dangling link counts as present there but fails here, so it ends in
// the incomplete-bundle error instead of a fallback to the search path.
bool is_regular_file_after_links(const std::filesystem::path& candidate) {
  const auto status = platform::status_following_links(candidate);
  return status.ok() && status->type == platform::FileType::regular;
}

Result<ToolPaths> bundled_tools(const std::array<std::filesystem::path, 3>& candidates) {
  for (const auto& candidate : candidates) {
    if (!is_regular_file_after_links(candidate)) {
      return Error("incomplete Zuvo tool bundle: " + display_path(candidate) +
                   " is missing or not a file; repair the installation (PATH fallback disabled)");
    }
  }
  ToolPaths tools;
  tools.source = ToolSource::bundled;
  tools.ffmpeg = ZUVO_TRY(platform::canonical_path(candidates[0]));
  tools.ffprobe = ZUVO_TRY(platform::canonical_path(candidates[1]));
  tools.whisper_cli = ZUVO_TRY(platform::canonical_path(candidates[2]));
  return tools;
}

platform::ChildCommand version_command(const std::filesystem::path& program, bool keep_stdout) {
  platform::ChildCommand command;
  command.program = program;
  command.args = {"-version"};
  command.discard_stdout = !keep_stdout;
  command.discard_stderr = true;
  return command;
}

Task<CheckedToolOutput> run_version_check(platform::ChildCommand command) {
  // Taken before the command is moved into run_child, because both error messages below need it.
  const std::string program = display_path(command.program);
  auto ran = co_await platform::run_child(std::move(command));
  if (!ran.ok()) {
    co_return CheckedToolOutput{
        std::move(ran).error().context("cannot launch required tool " + program +
                                       "; check installation, permissions and runtime dependencies"),
        std::nullopt};
  }
  if (!ran->exit.success()) {
    co_return CheckedToolOutput{Error("required tool " + program + " failed its startup check (" +
                                      ran->exit.describe() + "); check executable and runtime dependencies"),
                                std::nullopt};
  }
  co_return CheckedToolOutput{ok_status(), std::move(ran->stdout_bytes)};
}

Task<Status> version_check_status(platform::ChildCommand command) {
  auto checked = co_await run_version_check(std::move(command));
  co_return std::move(checked.check);
}

}  // namespace

Result<ToolPaths> discover_tools(const std::filesystem::path& executable) {
  const auto folder = parent_folder(executable);
  if (!folder) return Error("Zuvo executable has no parent");

  std::array<std::filesystem::path, 3> candidates;
  bool any_present = false;
  for (std::size_t i = 0; i < kProgramNames.size(); ++i) {
    candidates[i] = *folder / kProgramNames[i];
    // The lookup stands left of || so that it runs for each candidate; with any_present first, a
    // found program would short-circuit the rest and hide their inspection errors. With only
    // ffprobe there, the flags go false, true, true, and bundled_tools then rejects the missing
    // ffmpeg.
    any_present = ZUVO_TRY(is_present(candidates[i])) || any_present;
  }
  if (any_present) return bundled_tools(candidates);

  ToolPaths tools;
  tools.source = ToolSource::development_path;
  // Bare names are not looked up here, so a missing program shows only when something starts it.
  tools.ffmpeg = kFfmpegProgramName;
  tools.ffprobe = kFfprobeProgramName;
  tools.whisper_cli = kWhisperCliProgramName;
  return tools;
}

std::string_view tool_source_label(ToolSource source) {
  return source == ToolSource::bundled ? "Bundled" : "DevelopmentPath";
}

Task<Status> check_required_tool(const std::filesystem::path& program) {
  return version_check_status(version_command(program, false));
}

Task<CheckedToolOutput> check_required_tool_keeping_output(const std::filesystem::path& program) {
  return run_version_check(version_command(program, true));
}

}  // namespace zuvo
