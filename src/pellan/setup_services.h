// What `pellan` asks of the machine, in one value handed to every flow, so
// tests can give it stand-ins and a made-up executable path.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "base/result.h"
#include "installer_readiness/bootstrap_namespaces.h"
#include "installer_readiness/installer_readiness.h"
#include "pellan/system_programs.h"

namespace zuvo::pellan {

struct SetupServices {
  SystemPrograms programs;
  // The running executable's canonical path, or the error of finding it.
  std::function<Result<std::filesystem::path>()> canonical_executable;
  // Where Sparkle's installer services are looked up, and the clock of the wait for them.
  std::shared_ptr<BootstrapNamespaces> bootstrap_namespaces;
  ReadinessClock clock;
};

// The real machine: this build's program table, /proc/self/exe made canonical,
// the Mach namespaces (a build configured with the stand-ins answers from the
// file-backed stand-in under HOME instead) and the steady clock.
SetupServices product_setup_services();

}  // namespace zuvo::pellan
