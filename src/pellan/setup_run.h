// One run of setup once its bundle and HOME are known: what every command
// after the first checks is handed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "main/environment.h"
#include "pellan/bundle_paths.h"
#include "pellan/setup_services.h"

namespace zuvo::pellan {

struct SetupRun {
  // The arguments after the program name; empty when started from Finder.
  std::vector<std::string> args;
  SetupServices services;
  BundlePaths bundle;
  // The app folder, the parent of Contents.
  std::filesystem::path app;
  // HOME, checked to be set and valid Unicode.
  std::filesystem::path home;
  // The rest of the environment (CODEX_HOME).
  EnvironmentLookup environment;

  bool from_finder() const { return args.empty(); }
};

}  // namespace zuvo::pellan
