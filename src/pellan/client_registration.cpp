/*
 * Connects the chosen clients to one launcher and one workspace folder. The setup flow turns HOME
 * and the environment into a set of paths, and the connecting step checks all chosen clients
 * against them before it creates the workspace, installs the effect and edits the configurations
 * one after the other. The checks hand nothing on to the edits: `connect_codex`, for one, reads
 * its file again and repeats the validation.
 */
#include "pellan/client_registration.h"

#include <algorithm>
#include <string>

#include "pellan/claude_registration.h"
#include "pellan/client_config_file.h"
#include "pellan/codex_registration.h"
#include "pellan/keyboard_effect.h"
#include "platform/files.h"
#include "video/child_runs/diagnostic_line.h"

namespace zuvo::pellan {
namespace {

// Where macOS installs applications for every user; HOME/Applications is the user's own.
const std::filesystem::path kSystemApplications = "/Applications";

// Follows links, so an app that is a link to a folder counts. A failed lookup, a missing path
// included, counts as "not a folder" and not as an error.
bool is_folder(const std::filesystem::path& path) {
  const auto status = platform::status_following_links(path);
  return status.ok() && status->type == platform::FileType::directory;
}

bool any_folder(const std::vector<std::filesystem::path>& paths) { return std::ranges::any_of(paths, is_folder); }

// Each test excludes the other client instead of naming its own, so `both` passes the two of them.
// A new enum value would pass both as well.
bool includes_claude(ClientChoice choice) { return choice != ClientChoice::codex; }
bool includes_codex(ClientChoice choice) { return choice != ClientChoice::claude_desktop; }

// Every check of the chosen clients, before anything is written.
Status check_clients(const ClientLocations& locations, ClientChoice choice, const std::filesystem::path& launcher,
                     const std::filesystem::path& workspace) {
  if (includes_claude(choice)) {
    if (!any_folder(locations.claude_apps)) {
      return Error("Claude Desktop is not installed in Applications; install it first", ErrorKind::not_found);
    }
    ZUVO_TRY(check_claude_registration(locations.claude_config, launcher, workspace));
  }
  if (includes_codex(choice)) {
    // Either sign is enough: a Codex folder without an app in Applications passes, and so does an
    // app without the folder.
    if (!is_folder(locations.codex_folder) && !any_folder(locations.codex_apps)) {
      return Error("Open Codex once before connecting it to Zuvo", ErrorKind::not_found);
    }
    ZUVO_TRY(check_codex_registration(locations.codex_config, launcher, workspace));
  }
  return ok_status();
}

}  // namespace

ClientLocations client_locations(const std::filesystem::path& home, const EnvironmentLookup& environment) {
  ClientLocations locations;
  locations.claude_apps = {kSystemApplications / "Claude.app", home / "Applications/Claude.app"};
  locations.claude_config = claude_config_path(home);
  locations.codex_folder = codex_folder(home, environment);
  locations.codex_apps = {kSystemApplications / "Codex.app", home / "Applications/Codex.app"};
  locations.codex_config = codex_config_path(locations.codex_folder);
  return locations;
}

Status connect_clients_at(const ClientLocations& locations, ClientChoice choice,
                          const std::filesystem::path& launcher, const std::filesystem::path& workspace) {
  ZUVO_TRY(check_clients(locations, choice, launcher, workspace));
  // The workspace comes before the effect, which is installed into it.
  ZUVO_TRY(std::move(create_folder_with_parents(workspace)).context("cannot create the workspace"));
  ZUVO_TRY(install_keyboard_effect(workspace));
  // Claude Desktop first: a Codex failure leaves its finished registration in place.
  if (includes_claude(choice)) {
    ZUVO_TRY(connect_claude(locations.claude_config, launcher, workspace));
    write_diagnostic_line("Claude Desktop registration ready");
  }
  if (includes_codex(choice)) {
    // Also succeeds when the identical entry was already there, so a repeated setup prints the
    // ready line again.
    ZUVO_TRY(connect_codex(locations.codex_config, launcher, workspace));
    write_diagnostic_line("Codex registration ready");
  }
  write_diagnostic_line(
      "Connected zuvo-local-test. Open/restart your selected clients and start a new conversation. Videos: " +
      workspace.native());
  return ok_status();
}

Task<Status> run_connection_flow(SetupRun run, ClientChoice choice, std::filesystem::path workspace) {
  const ClientLocations locations = client_locations(run.home, run.environment);
  co_return connect_clients_at(locations, choice, run.bundle.launcher, workspace);
}

}  // namespace zuvo::pellan
