// A child that runs a shell script. Tests drive /bin/sh on purpose; the engine itself never
// uses a shell.
#pragma once

#include <string>
#include <utility>

#include "platform/child_process.h"

namespace zuvo::testing {

inline platform::ChildCommand shell_command(std::string script) {
  platform::ChildCommand command;
  command.program = "/bin/sh";
  command.args = {"-c", std::move(script)};
  return command;
}

}  // namespace zuvo::testing
