/*
 * Gives a fixed system name, and the machine field that uname fills in at each call.
 */
#include "platform/host_identity.h"

#include <sys/utsname.h>

namespace zuvo::platform {

std::string_view operating_system_name() { return "linux"; }

std::string machine_architecture() {
  struct utsname names {};
  if (::uname(&names) != 0 || names.machine[0] == '\0') return "unknown";
  return names.machine;
}

}  // namespace zuvo::platform
