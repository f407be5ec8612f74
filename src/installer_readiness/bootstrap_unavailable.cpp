#include "installer_readiness/bootstrap_namespaces.h"

namespace zuvo {

Error mach_bootstrap_unavailable_error() {
  return Error("Mach bootstrap services are not available on this system", ErrorKind::unsupported);
}

#if !defined(__APPLE__)

namespace {

// Never guesses at an answer: the check fails before its first lookup.
class UnavailableBootstrapNamespaces final : public BootstrapNamespaces {
 public:
  Result<Port> task_namespace() override { return mach_bootstrap_unavailable_error(); }
  Code look_up(Port, const std::string&, Port&) override { return kUnavailable; }
  Code parent(Port, Port&) override { return kUnavailable; }
  Code deallocate(Port) override { return kUnavailable; }

 private:
  // MACH_SEND_INVALID_DEST, should anything call past the failing start.
  static constexpr Code kUnavailable = 0x10000003;
};

}  // namespace

std::shared_ptr<BootstrapNamespaces> system_bootstrap_namespaces() {
  return std::make_shared<UnavailableBootstrapNamespaces>();
}

#endif

}  // namespace zuvo
