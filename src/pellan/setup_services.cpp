/*
 * Gathers the machine's services into one value. The executable's path is stored as a function, so
 * looking it up, and failing to, waits until a command asks.
 */
#include "pellan/setup_services.h"

#include "platform/executable_path.h"
#include "platform/files.h"

#if defined(ZUVO_PELLAN_BOOTSTRAP_STANDIN) && !defined(__APPLE__)
#include "standins/macos/file_bootstrap_namespaces.h"
#endif

namespace zuvo::pellan {

SetupServices product_setup_services() {
  SetupServices services;
  services.programs = built_in_system_programs();
  services.canonical_executable = []() -> Result<std::filesystem::path> {
    const auto executable = ZUVO_TRY(platform::current_executable_path());
    // Resolves symbolic links, so a program started through a link still leads to the bundle that
    // really holds it.
    return platform::canonical_path(executable);
  };
#if defined(ZUVO_PELLAN_BOOTSTRAP_STANDIN) && !defined(__APPLE__)
  // Set only by the test build: a release build never answers from a stand-in.
  services.bootstrap_namespaces = standins::file_bootstrap_namespaces_under_home();
#else
  services.bootstrap_namespaces = system_bootstrap_namespaces();
#endif
  services.clock = system_readiness_clock();
  return services;
}

}  // namespace zuvo::pellan
