/*
 * Builds the engine's command as plain data, then replaces the current process with it.
 * `engine_command` edits the inherited environment entry by entry, and `exec_engine` supplies the
 * canonical workspace and the real environment before the replacement.
 */
#include "pellan/engine_launch.h"

#include <algorithm>
#include <array>

#include "base/text.h"
#include "platform/files.h"
#include "platform/process_image.h"

namespace zuvo::pellan {
namespace {

// A client may set these for its own runtime; the engine must load only its own libraries.
constexpr std::array<std::string_view, 3> kLoaderVariables = {"DYLD_LIBRARY_PATH", "GGML_BACKEND_PATH",
                                                              "DYLD_FALLBACK_LIBRARY_PATH"};
// Begins with a colon because it is appended directly to the MacOS folder: "/A.app/Contents" gives
// "/A.app/Contents/MacOS:/usr/bin:/bin:/usr/sbin:/sbin".
constexpr std::string_view kSystemSearchPath = ":/usr/bin:/bin:/usr/sbin:/sbin";

// For "PATH" this matches "PATH=/bin" and a bare "PATH", but not "PATHS=x". The prefix test comes
// first, so the index is within the entry.
bool names_variable(std::string_view entry, std::string_view name) {
  return entry.starts_with(name) && (entry.size() == name.size() || entry[name.size()] == '=');
}

}  // namespace

void EngineCommand::set_env(std::string_view name, const std::string& value) {
  // An environment list may hold a name twice, and lookups commonly take the first match, so
  // appending alone could leave the inherited value in force.
  remove_env(name);
  environment.push_back(std::string(name) + "=" + value);
}

void EngineCommand::remove_env(std::string_view name) {
  std::erase_if(environment, [&](const std::string& entry) { return names_variable(entry, name); });
}

void set_engine_path_env(EngineCommand& command, const std::filesystem::path& contents) {
  command.set_env("PATH", (contents / "MacOS").native() + std::string(kSystemSearchPath));
}

void set_engine_whisper_model_env(EngineCommand& command, const std::filesystem::path& resources) {
  command.set_env("MARLET_WHISPER_MODEL", (resources / "models/ggml-base.en.bin").native());
}

EngineCommand engine_command(const std::filesystem::path& contents, const std::filesystem::path& resources,
                             const std::filesystem::path& canonical_workspace, std::vector<std::string> inherited) {
  EngineCommand command{contents / "MacOS/kadrel", canonical_workspace, std::move(inherited)};
  command.set_env("MARLET_ROOT", canonical_workspace.native());
  set_engine_whisper_model_env(command, resources);
  set_engine_path_env(command, contents);
  for (const auto name : kLoaderVariables) command.remove_env(name);
  return command;
}

Error exec_engine(const std::filesystem::path& contents, const std::filesystem::path& resources,
                  const std::string& workspace) {
  // The result serves as both working folder and MARLET_ROOT. A relative "videos" kept as it is
  // would be resolved again from inside that folder, as videos/videos.
  auto canonical = platform::canonical_path(workspace);
  if (!canonical.ok()) return std::move(canonical).error().context("cannot resolve the workspace " + utf8_lossy(workspace));
  const EngineCommand command =
      engine_command(contents, resources, canonical.value(), platform::current_environment_entries());
  return platform::replace_process_image(command.program, {}, command.environment, command.working_folder)
      .context("cannot start the engine " + utf8_lossy(command.program.native()));
}

}  // namespace zuvo::pellan
