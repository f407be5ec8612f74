// Daily update checks, opt-in: a per-user LaunchAgent that runs a copy of
// `pellan` as a scheduled update worker at load and every 24 hours, with the
// opt-in marker that scheduled workers look for.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/async.h"
#include "base/result.h"
#include "pellan/setup_run.h"

namespace zuvo::pellan {

inline constexpr std::string_view kAutomaticChecksMarkerName = "automatic-checks-enabled";
inline constexpr std::string_view kAutomaticChecksMarkerText =
    "User opted in to daily update checks; no profile upload.\n";
inline constexpr std::string_view kScheduledWorkerName = "scheduled-update-worker";
inline constexpr std::string_view kDailyAgentLabelPrefix = "local.zuvo.updates.";
inline constexpr std::string_view kLaunchAgentsUnderHome = "Library/LaunchAgents";

// "&" first, then "<", ">", the double quote and the apostrophe as entities.
std::string xml_escape(std::string_view text);

// The agent's property list, one line without a final line feed; both paths escaped.
std::string daily_agent_property_list(std::string_view label, const std::filesystem::path& worker_copy,
                                      const std::filesystem::path& app);

// Installs (`enable`) or removes the agent of this app copy for the login user.
Task<Status> set_daily_update_checks(SetupRun run, bool enable);

}  // namespace zuvo::pellan
