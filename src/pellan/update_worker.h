// Update checks: a detached copy of `pellan` asks Sparkle whether an update
// exists, tells the user, and on request installs it. The check never runs in
// the program that was started, because an install replaces the bundle that
// holds it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/async.h"
#include "base/result.h"
#include "main/environment.h"
#include "pellan/setup_run.h"
#include "pellan/setup_services.h"

namespace zuvo::pellan {

// Sparkle's answer to the probe.
enum class UpdateCheckResult : std::uint8_t { available, current, major_upgrade };

// "Available", "Current" or "MajorUpgrade", as the check line writes it.
std::string_view update_check_result_name(UpdateCheckResult result);

// Probe exit 0, 4 and 2; any other status, or a signal (`exited_normally`
// false), fails with "Sparkle check failed (exit Some(N) or None); not evidence
// that Zuvo is current".
Result<UpdateCheckResult> interpret_probe_status(bool exited_normally, int status);

// Copies the running executable into a new "worker-XXXXXX" folder of the state
// folder and starts the copy detached with "--update-worker", the app folder and
// "manual" or "scheduled", both outputs appended to the folder's worker.log.
// Returns once it has started.
Task<Status> launch_update_worker(SetupRun run, bool scheduled);

// "--update-worker" APP MODE: one update check in this process, with MODE
// "manual", "scheduled" or "probe". A manual check shows its failure as well.
Task<Status> update_worker_main(SetupServices services, EnvironmentLookup environment, std::string app,
                                std::string mode);

}  // namespace zuvo::pellan
