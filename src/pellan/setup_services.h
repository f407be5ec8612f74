// What `pellan` asks of the machine, in one value handed to every flow, so
// tests can give it stand-ins and a made-up executable path.
#pragma once

#include <filesystem>
#include <functional>

#include "base/result.h"
#include "pellan/system_programs.h"

namespace zuvo::pellan {

struct SetupServices {
  SystemPrograms programs;
  // The running executable's canonical path, or the error of finding it.
  std::function<Result<std::filesystem::path>()> canonical_executable;
};

// The real machine: this build's program table and /proc/self/exe made canonical.
SetupServices product_setup_services();

}  // namespace zuvo::pellan
