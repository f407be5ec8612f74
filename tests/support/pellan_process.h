// The built pellan run from its copy in a fake app bundle, as clients, Finder
// and launchd start it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_app_bundle.h"

namespace zuvo::testing {

struct PellanRun {
  // The exit status, or -1 when a signal ended it.
  int status;
  std::string out;
  std::string err;
};

// env(1) sets `env` ("NAME=value", or "-u NAME") without touching this process's
// environment and execs `program` (the bundle's pellan unless given), so it keeps
// the process id of this test's child. Waits for it to end.
PellanRun run_pellan(const FakeAppBundle& bundle, std::vector<std::string> env, std::vector<std::string> args,
                     std::string input = "", std::optional<std::filesystem::path> working_folder = std::nullopt,
                     std::optional<std::filesystem::path> program = std::nullopt);

}  // namespace zuvo::testing
