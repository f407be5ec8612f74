// Replacing the running program with another one in the same process (exec),
// as the setup helper does to become the engine for an MCP client.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"

namespace zuvo::platform {

// The process environment as it stands, one "NAME=value" entry per item, in order.
std::vector<std::string> current_environment_entries();

// Changes to `working_folder`, then replaces the process image with `program`
// (its own path as argv[0], then `args`) and exactly `environment`. Returns only
// when that fails, with the system error. Signal dispositions and every
// descriptor that is not close-on-exec carry over, as exec defines.
Error replace_process_image(const std::filesystem::path& program, const std::vector<std::string>& args,
                            const std::vector<std::string>& environment, const std::filesystem::path& working_folder);

}  // namespace zuvo::platform
