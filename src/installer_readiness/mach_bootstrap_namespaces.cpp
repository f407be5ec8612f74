// The Mach calls behind BootstrapNamespaces. Only macOS has them; this file is
// compiled there alone and has never been built or run on the Linux machines
// the project is developed on.
#include "installer_readiness/bootstrap_namespaces.h"

#if defined(__APPLE__)

#include <mach/mach.h>
#include <servers/bootstrap.h>

namespace zuvo {
namespace {

class MachBootstrapNamespaces final : public BootstrapNamespaces {
 public:
  Result<Port> task_namespace() override {
    mach_port_t port = MACH_PORT_NULL;
    const kern_return_t code = task_get_bootstrap_port(mach_task_self(), &port);
    if (code != KERN_SUCCESS || port == MACH_PORT_NULL) {
      return Error("Cannot inspect installer system namespace: " + std::to_string(code));
    }
    return static_cast<Port>(port);
  }

  Code look_up(Port space, const std::string& name, Port& service) override {
    mach_port_t found = MACH_PORT_NULL;
    const kern_return_t code = bootstrap_look_up(static_cast<mach_port_t>(space), name.c_str(), &found);
    service = static_cast<Port>(found);
    return static_cast<Code>(code);
  }

  Code parent(Port space, Port& parent) override {
    mach_port_t found = MACH_PORT_NULL;
    const kern_return_t code = bootstrap_parent(static_cast<mach_port_t>(space), &found);
    parent = static_cast<Port>(found);
    return static_cast<Code>(code);
  }

  Code deallocate(Port port) override {
    return static_cast<Code>(mach_port_deallocate(mach_task_self(), static_cast<mach_port_t>(port)));
  }
};

}  // namespace

std::shared_ptr<BootstrapNamespaces> system_bootstrap_namespaces() {
  return std::make_shared<MachBootstrapNamespaces>();
}

}  // namespace zuvo

#endif  // __APPLE__
