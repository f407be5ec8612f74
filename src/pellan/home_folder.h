// HOME as every setup command needs it.
#pragma once

#include <filesystem>

#include "base/result.h"
#include "main/environment.h"

namespace zuvo::pellan {

// HOME, set and valid Unicode, else "HOME unavailable".
Result<std::filesystem::path> checked_home(const EnvironmentLookup& environment);

}  // namespace zuvo::pellan
