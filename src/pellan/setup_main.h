// The command dispatcher of `pellan` and its entry, which shows a failure of a
// run from Finder in a dialog.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/async.h"
#include "base/result.h"
#include "main/environment.h"
#include "pellan/setup_services.h"

namespace zuvo::pellan {

inline constexpr std::string_view kUpdateWorkerUsage = "usage: --update-worker APP manual|scheduled|probe";
inline constexpr std::string_view kEngineLaunchUsage = "usage: pellan --mcp WORKSPACE";
inline constexpr std::string_view kConnectUsage =
    "usage: pellan [--connect-claude | --connect-codex | --connect-both | --mcp WORKSPACE]";
inline constexpr std::string_view kDefaultWorkspaceUnderHome = "Movies/Zuvo Local Test";

// Performs the one command that `args` (the arguments after the program name)
// select. "--mcp" does not return when it succeeds: the process becomes the engine.
Task<Status> run_setup_main(std::vector<std::string> args, EnvironmentLookup environment, SetupServices services);

// `run_setup_main`, then, for a failed run started without arguments, the
// failure dialog. The result is the run's own.
Task<Status> report_setup_failure(std::vector<std::string> args, EnvironmentLookup environment,
                                  SetupServices services);

}  // namespace zuvo::pellan
