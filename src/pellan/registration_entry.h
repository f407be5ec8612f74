// What both clients are given: the server name and the command that starts the
// engine, `launcher --mcp workspace`.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace zuvo::pellan {

inline constexpr std::string_view kServerName = "zuvo-local-test";
inline constexpr std::string_view kEngineLaunchArgument = "--mcp";

// Both configurations hold text, so both paths must be valid UTF-8: "launcher
// path must be UTF-8", then "workspace path must be UTF-8".
Status check_registration_paths(const std::filesystem::path& launcher, const std::filesystem::path& workspace);

}  // namespace zuvo::pellan
