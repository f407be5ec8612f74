// The Mach bootstrap namespaces as the installer-readiness check sees them: the
// task's own namespace, lookups of a name, the parent of a namespace and the
// release of a port. macOS has them (mach_bootstrap_namespaces.cpp); elsewhere
// only stand-ins answer, and the product fails saying they are missing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/result.h"

namespace zuvo {

class BootstrapNamespaces {
 public:
  // A Mach port name; 0 is the null port.
  using Port = std::uint32_t;
  // Kernel return codes: 0 success, 1102 a name not registered in that namespace.
  using Code = int;
  static constexpr Code kSuccess = 0;
  static constexpr Code kUnknownService = 1102;

  virtual ~BootstrapNamespaces() = default;

  // The namespace the process starts in; never released by the check.
  virtual Result<Port> task_namespace() = 0;
  // On success `service` is a send right the caller releases.
  virtual Code look_up(Port space, const std::string& name, Port& service) = 0;
  // On success `parent` is a port the caller releases; the root is its own parent.
  virtual Code parent(Port space, Port& parent) = 0;
  virtual Code deallocate(Port port) = 0;
};

// The real services on macOS; on other systems an implementation whose every
// use fails with "Mach bootstrap services are not available on this system".
std::shared_ptr<BootstrapNamespaces> system_bootstrap_namespaces();

// The failure of the implementation above where Mach does not exist.
Error mach_bootstrap_unavailable_error();

}  // namespace zuvo
