// Registration of the engine with Claude Desktop and Codex. Not built yet:
// the connection flow fails saying so, before anything is written.
#pragma once

#include <filesystem>

#include "base/async.h"
#include "base/result.h"
#include "pellan/client_choice.h"
#include "pellan/setup_run.h"

namespace zuvo::pellan {

// Registers the launcher for `choice` with `workspace` as the served folder,
// writing the progress lines and the connected line.
Task<Status> run_connection_flow(SetupRun run, ClientChoice choice, std::filesystem::path workspace);

}  // namespace zuvo::pellan
