// Registration in Claude Desktop's JSON configuration, member `mcpServers`.
#pragma once

#include <filesystem>

#include "base/json.h"
#include "base/result.h"

namespace zuvo::pellan {

// HOME/Library/Application Support/Claude/claude_desktop_config.json
std::filesystem::path claude_config_path(const std::filesystem::path& home);

// The document with the entry added, or unchanged when the identical entry is
// there. Refuses a root or `mcpServers` that is not an object, paths that are
// not UTF-8, and an entry with other settings.
Result<Json> build_claude_registration(Json current, const std::filesystem::path& launcher,
                                       const std::filesystem::path& workspace);

// The dry run before anything is written: every check of `connect_claude`,
// with the JSON reader's message alone for a malformed file.
Status check_claude_registration(const std::filesystem::path& config, const std::filesystem::path& launcher,
                                 const std::filesystem::path& workspace);

// Registers and writes when the document changes; an identical entry writes nothing.
Status connect_claude(const std::filesystem::path& config, const std::filesystem::path& launcher,
                      const std::filesystem::path& workspace);

}  // namespace zuvo::pellan
