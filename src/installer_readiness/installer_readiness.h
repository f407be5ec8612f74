// Whether Sparkle's installer services from an earlier run are gone: the three
// names derived from the bundle identifier, looked up in the Mach bootstrap
// namespaces from the process's own up to the root, waited for at most 30
// seconds. Nothing is ever stopped or signalled: names that stay are reported.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "base/result.h"
#include "installer_readiness/bootstrap_namespaces.h"

namespace zuvo {

inline constexpr std::chrono::seconds kInstallerServicesWait{30};
inline constexpr std::chrono::milliseconds kInstallerServicesPause{25};
inline constexpr int kMaxParentNamespaces = 31;
inline constexpr std::size_t kMaxServiceNameBytes = 127;

// Monotonic time and sleeping, injected so tests can run the 30 seconds at once.
struct ReadinessClock {
  std::function<std::chrono::nanoseconds()> now;
  std::function<void(std::chrono::nanoseconds)> sleep_for;
};

// steady_clock and the calling thread's sleep.
ReadinessClock system_readiness_clock();

// The identifier followed by "-spks", "-spki" and "-spkp", each cut to its last 127 bytes.
std::array<std::string, 3> installer_service_names(std::string_view bundle_identifier);

// Succeeds once no name is registered, writing "Zuvo updater: installer services
// absent (S.sss s)" and a line feed to `out`; every failure ends the check at once.
Status check_installer_services_absent(std::string_view bundle_identifier, BootstrapNamespaces& namespaces,
                                       const ReadinessClock& clock, std::ostream& out);

}  // namespace zuvo
