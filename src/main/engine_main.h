// The engine's main task: the start-up steps in their fixed order, then the
// mode the command line selects.
#pragma once

#include <string>
#include <vector>

#include "base/async.h"
#include "base/result.h"

namespace zuvo {

// `raw_args` are the arguments after the program name, read only after start-up.
Task<Status> async_main(std::vector<std::string> raw_args);

// Runs `async_main` on a runtime with one worker per online processor and
// gives the exit status, writing "Error: " and the chain on failure.
int engine_entry(int argc, char** argv);

}  // namespace zuvo
