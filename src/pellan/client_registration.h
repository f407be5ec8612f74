// Client connection: the engine registered as `zuvo-local-test` with Claude
// Desktop, Codex or both, and the default workspace with its sound effect.
// Every check that can fail, a dry run of each edit included, comes before the
// first write.
#pragma once

#include <filesystem>
#include <vector>

#include "base/async.h"
#include "base/result.h"
#include "main/environment.h"
#include "pellan/client_choice.h"
#include "pellan/setup_run.h"

namespace zuvo::pellan {

// Where each client lives for one HOME and environment.
struct ClientLocations {
  // Either being a folder means Claude Desktop is installed.
  std::vector<std::filesystem::path> claude_apps;
  std::filesystem::path claude_config;
  // The Codex folder or either app being a folder means Codex is there.
  std::filesystem::path codex_folder;
  std::vector<std::filesystem::path> codex_apps;
  std::filesystem::path codex_config;
};

ClientLocations client_locations(const std::filesystem::path& home, const EnvironmentLookup& environment);

// Registers `launcher` for `choice` with `workspace` as the served folder,
// writing the progress lines and the connected line on standard error.
Status connect_clients_at(const ClientLocations& locations, ClientChoice choice,
                          const std::filesystem::path& launcher, const std::filesystem::path& workspace);

// The same for a setup run: the running launcher, HOME and the environment of `run`.
Task<Status> run_connection_flow(SetupRun run, ClientChoice choice, std::filesystem::path workspace);

}  // namespace zuvo::pellan
