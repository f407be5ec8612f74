/*
 * Answers the three update commands with a not-available-yet status and does nothing else;
 * `scheduled` and `enable` only choose the words of the message.
 */
#include "pellan/update_commands.h"

#include "pellan/not_available.h"

namespace zuvo::pellan {

Task<Status> launch_update_worker(SetupRun, bool scheduled) {
  co_return not_available_yet(scheduled ? "scheduled update checks" : "checking for updates");
}

Task<Status> set_daily_update_checks(SetupRun, bool enable) {
  co_return not_available_yet(enable ? "enabling daily update checks" : "disabling daily update checks");
}

Task<Status> update_worker_main(SetupServices, EnvironmentLookup, std::string, std::string) {
  co_return not_available_yet("the update worker");
}

}  // namespace zuvo::pellan
