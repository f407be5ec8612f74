// `pellan --mcp WORKSPACE`: the process becomes the bundle's engine, so the
// client's pipes reach the engine's MCP server directly.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace zuvo::pellan {

// What the process image is replaced with; the engine gets no arguments.
struct EngineCommand {
  std::filesystem::path program;
  std::filesystem::path working_folder;
  // "NAME=value" entries in the order the engine receives them.
  std::vector<std::string> environment;

  // Drops every entry of `name`, then appends the new one.
  void set_env(std::string_view name, const std::string& value);
  void remove_env(std::string_view name);
};

// PATH: the bundle's Contents/MacOS first, so the tools beside the engine win,
// then the four system folders.
void set_engine_path_env(EngineCommand& command, const std::filesystem::path& contents);
// MARLET_WHISPER_MODEL: the bundled model, whether or not it exists.
void set_engine_whisper_model_env(EngineCommand& command, const std::filesystem::path& resources);

// The engine command for an already canonical workspace over the inherited environment.
EngineCommand engine_command(const std::filesystem::path& contents, const std::filesystem::path& resources,
                             const std::filesystem::path& canonical_workspace, std::vector<std::string> inherited);

// Makes `workspace` canonical and replaces this process with Contents/MacOS/kadrel.
// Returns only when that fails.
Error exec_engine(const std::filesystem::path& contents, const std::filesystem::path& resources,
                  const std::string& workspace);

}  // namespace zuvo::pellan
