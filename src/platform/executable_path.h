// The path of the running program's own executable.
#pragma once

#include <filesystem>

#include "base/result.h"

namespace zuvo::platform {

// Read from /proc/self/exe, so links are resolved.
Result<std::filesystem::path> current_executable_path();

}  // namespace zuvo::platform
