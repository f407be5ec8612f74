// The dialogs of the update worker: a notice with one button, or the question
// whether to install. The message reaches AppleScript only as `item 1 of argv`.
#pragma once

#include <string>
#include <string_view>

#include "base/async.h"
#include "base/result.h"
#include "pellan/system_programs.h"

namespace zuvo::pellan {

inline constexpr std::string_view kUpdateAvailableQuestion =
    "A Zuvo update is available. Finish your edits and close Zuvo connections in Claude/Codex and any review "
    "windows before installing. Your footage and saved choices will be preserved.";
inline constexpr std::string_view kUpdatedNotice =
    "Zuvo has been updated. Reopen or reconnect Claude/Codex to load the new engine.";
inline constexpr std::string_view kUpToDateNotice = "Zuvo is up to date.";
inline constexpr std::string_view kMajorUpgradeNotice =
    "A major upgrade is available. It has not been installed; check the release offer before upgrading.";

// True when the user chose "Install" in the question (`ask`); a notice gives
// false. "Update dialog cancelled or unavailable" when osascript fails.
Task<Result<bool>> show_update_dialog(SystemPrograms programs, std::string message, bool ask);

// "Zuvo could not complete the update.", two line feeds and the chain on one line.
std::string update_failure_message(const Error& failure);

}  // namespace zuvo::pellan
