// The AppleScript dialogs of setup, run through osascript from the program
// table. A script is always a fixed text: a message or a path reaches
// AppleScript only as `item 1 of argv`, after "--".
#pragma once

#include <filesystem>
#include <string>

#include "base/async.h"
#include "base/result.h"
#include "pellan/client_choice.h"
#include "pellan/system_programs.h"

namespace zuvo::pellan {

// The chosen menu item, trimmed; "Zuvo menu cancelled" when osascript fails.
Task<Result<std::string>> show_main_menu(SystemPrograms programs);

// The chosen clients; "Client selection cancelled; settings unchanged" when
// osascript fails, and `parse_client_choice`'s refusal for Cancel ("false").
Task<Result<ClientChoice>> show_client_choice(SystemPrograms programs);

// The closing notice of a setup from Finder; how the user closes it does not matter.
Task<Status> show_connected_notice(SystemPrograms programs);

// Opens `folder` in Finder; only a failure to start `open` is an error.
Task<Status> open_in_finder(SystemPrograms programs, std::filesystem::path folder);

// The failure on one line, two line feeds, and the reassurance that nothing was lost.
std::string failure_dialog_message(const Error& failure);

// The caution dialog of a failed setup from Finder; its own outcome is ignored.
Task<void> show_failure_dialog(SystemPrograms programs, Error failure);

}  // namespace zuvo::pellan
