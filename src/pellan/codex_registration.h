// Registration in Codex's config.toml, table `mcp_servers`.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "main/environment.h"

namespace zuvo::pellan {

// CODEX_HOME, or HOME/.codex when it is unset or empty.
std::filesystem::path codex_folder(const std::filesystem::path& home, const EnvironmentLookup& environment);
std::filesystem::path codex_config_path(const std::filesystem::path& folder);

// The new text, or `text` itself when the identical entry is there. Refuses a
// document toml++ cannot read, an `mcp_servers` that is not a table, paths
// that are not UTF-8, and an entry with other settings or disabled.
Result<std::string> write_codex_registration(std::string_view text, const std::filesystem::path& launcher,
                                             const std::filesystem::path& workspace);

// The dry run before anything is written: every check of `connect_codex`.
Status check_codex_registration(const std::filesystem::path& config, const std::filesystem::path& launcher,
                                const std::filesystem::path& workspace);

// Registers and writes when the text changes; an identical entry writes nothing.
Status connect_codex(const std::filesystem::path& config, const std::filesystem::path& launcher,
                     const std::filesystem::path& workspace);

}  // namespace zuvo::pellan
