// The update commands of setup: checks in a detached worker, the worker itself
// and the daily checks. Not built yet: each fails saying so.
#pragma once

#include <string>

#include "base/async.h"
#include "base/result.h"
#include "main/environment.h"
#include "pellan/setup_run.h"
#include "pellan/setup_services.h"

namespace zuvo::pellan {

// Starts a detached manual or scheduled update worker and returns at once.
Task<Status> launch_update_worker(SetupRun run, bool scheduled);

// Installs (`enable`) or removes the daily update-check agent.
Task<Status> set_daily_update_checks(SetupRun run, bool enable);

// "--update-worker" APP MODE: one update check in this process. It runs
// before the bundle around the executable is looked at.
Task<Status> update_worker_main(SetupServices services, EnvironmentLookup environment, std::string app,
                                std::string mode);

}  // namespace zuvo::pellan
