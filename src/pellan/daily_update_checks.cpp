/*
 * Switches a launchd agent on or off that runs the update worker for one app copy. Both directions
 * first work out the same description of the agent, whose label and property list name come from
 * the app's state folder, so a later call for that copy finds what an earlier one wrote. Enabling
 * puts the worker copy, the property list and the marker in place before launchd loads the agent,
 * and takes the last two back if loading fails. Disabling removes the marker first, then unloads
 * the agent and deletes its property list.
 */
#include "pellan/daily_update_checks.h"

#include <utility>
#include <variant>
#include <vector>

#include "base/text.h"
#include "installer_readiness/update_state.h"
#include "pellan/bundle_paths.h"
#include "pellan/client_config_file.h"
#include "pellan/executable_copy.h"
#include "pellan/update_config.h"
#include "platform/files.h"
#include "video/workspace/new_file_writer.h"
#include "video/workspace/temp_files.h"

namespace zuvo::pellan {
namespace {

// Where one app copy's agent lives and whom it runs for.
struct DailyAgent {
  std::filesystem::path app;
  // The last component of this path is the key that ends `label`, which ties the agent to its
  // state folder.
  std::filesystem::path state;
  std::string label;
  std::filesystem::path property_list;
  // "gui/" and the login user's id.
  std::string domain;
};

Task<Result<std::string>> login_user_id(SystemPrograms programs) {
  auto run = run_system_program(std::move(programs), SystemProgram::id, {"-u"});
  auto ran = co_await std::move(run);
  const auto output = ZUVO_CO_TRY(std::move(ran));
  if (!output.exit.success()) co_return Error("Cannot resolve login user");
  if (!is_valid_utf8(output.stdout_bytes)) co_return Error("the login user id is not valid UTF-8", ErrorKind::invalid_input);
  // `id -u` ends its output with a line feed; "501\n" becomes "501", which gives the domain
  // "gui/501".
  co_return std::string(trim_unicode_whitespace(output.stdout_bytes));
}

Task<Result<DailyAgent>> daily_agent_of(SetupRun run) {
  DailyAgent agent;
  agent.app = ZUVO_CO_TRY(canonical_app_folder(run.app));
  // Only a bundle that may update itself gets checks; the values are not used further.
  ZUVO_CO_TRY(read_update_config(agent.app / kUpdateConfigUnderApp));
  agent.state = ZUVO_CO_TRY(update_state_dir(run.home, agent.app));
  const std::string key = agent.state.filename().native();
  // With an empty key the label would be the bare prefix, the same for different app copies.
  if (key.empty()) co_return Error("missing state key");
  agent.label = std::string(kDailyAgentLabelPrefix) + key;
  const auto agents = run.home / kLaunchAgentsUnderHome;
  ZUVO_CO_TRY(create_folder_with_parents(agents));
  agent.property_list = agents / (agent.label + ".plist");
  auto user = login_user_id(run.services.programs);
  auto user_id = co_await std::move(user);
  agent.domain = "gui/" + ZUVO_CO_TRY(std::move(user_id));
  co_return agent;
}

Result<bool> entry_exists(const std::filesystem::path& path) {
  // Looks at the entry itself, so a link whose target is gone still exists here. Errors other than
  // "not found" are passed on, because reading them as absence could let a caller carry on
  // wrongly.
  auto status = platform::status_of_link(path);
  if (status.ok()) return true;
  if (status.error().kind() == ErrorKind::not_found) return false;
  return std::move(status).error();
}

// The marker is pellan's own file: replaced whole, never seen half written.
Status write_opt_in_marker(const std::filesystem::path& state) {
  TempBuilder builder;
  builder.prefix = "." + std::string(kAutomaticChecksMarkerName) + "-";
  builder.permissions = 0666;
  TempFile marker = ZUVO_TRY(create_temp_file_with(builder, state));
  ZUVO_TRY(platform::write_all(marker.fd(), kAutomaticChecksMarkerText));
  // Flushed before the rename, so the marker's name does not come to stand for content that has
  // not reached storage.
  ZUVO_TRY(platform::full_flush(marker.fd()));
  auto persisted = persist_temp_file_replacing(std::move(marker), state / kAutomaticChecksMarkerName);
  if (auto* failed = std::get_if<PersistError>(&persisted)) return std::move(*failed).into_error();
  return ok_status();
}

// Removes what enabling wrote, the marker first, so no scheduled run starts a check meanwhile.
Status undo_enable(const DailyAgent& agent) {
  ZUVO_TRY(platform::remove_file(agent.state / kAutomaticChecksMarkerName));
  return platform::remove_file(agent.property_list);
}

Task<Status> enable_daily_checks(SetupRun run, DailyAgent agent) {
  // Looked at before the worker copy is replaced, so a refused call leaves the existing agent's
  // worker as it is.
  if (ZUVO_CO_TRY(entry_exists(agent.property_list))) {
    co_return Error("Automatic check registration already exists; disable it before reconfiguring",
                    ErrorKind::already_exists);
  }
  const auto worker_copy = agent.state / kScheduledWorkerName;
  // The property list names this copy and not the launcher in the bundle. It has to be there
  // before the agent is loaded, because RunAtLoad starts it at once.
  ZUVO_CO_TRY(copy_executable_replacing(run.bundle.launcher, worker_copy));
  // Created exclusively: whatever appeared there since the look above stays untouched.
  ZUVO_CO_TRY(write_new_file_synced(agent.property_list,
                                    daily_agent_property_list(agent.label, worker_copy, agent.app))
                  .context("cannot write " + display_path(agent.property_list)));
  // Written before loading, so the run that starts at load already finds it. On failure the agent
  // is not loaded yet, and deleting the property list is enough.
  if (auto marked = write_opt_in_marker(agent.state); !marked.ok()) {
    (void)platform::remove_file(agent.property_list);
    co_return std::move(marked).error().context("cannot write the daily-check marker");
  }

  std::vector<std::string> args = {"bootstrap", agent.domain, agent.property_list.native()};
  auto bootstrap = run_system_program(run.services.programs, SystemProgram::launchctl, std::move(args));
  auto bootstrapped = co_await std::move(bootstrap);
  // Covers a launchctl that could not be run and one that ran and refused. Files are cleaned up
  // first in both cases; if that fails, its error is returned in place of the launchctl one.
  if (!bootstrapped.ok() || !bootstrapped->exit.success()) {
    ZUVO_CO_TRY(undo_enable(agent));
    if (!bootstrapped.ok()) co_return std::move(bootstrapped).error();
    const std::string reason = utf8_lossy(bootstrapped->stderr_lines.kept_text());
    co_return Error("Automatic checks not enabled: " + std::string(trim_unicode_whitespace(reason)));
  }
  co_return ok_status();
}

Task<Status> disable_daily_checks(SetupRun run, DailyAgent agent) {
  const auto marker = agent.state / kAutomaticChecksMarkerName;
  // Done before the property list is looked at, so a marker left without an agent is removed too.
  if (ZUVO_CO_TRY(entry_exists(marker))) ZUVO_CO_TRY(platform::remove_file(marker));
  if (!ZUVO_CO_TRY(entry_exists(agent.property_list))) co_return ok_status();

  // An agent that is not loaded does not stop the removal, so its exit status is not looked at.
  std::vector<std::string> args = {"bootout", agent.domain + "/" + agent.label};
  auto bootout = run_system_program(run.services.programs, SystemProgram::launchctl, std::move(args));
  auto booted_out = co_await std::move(bootout);
  // Stops only when launchctl could not be run at all. The property list then stays, and a second
  // call can try the unloading again although the marker is already gone.
  ZUVO_CO_TRY(std::move(booted_out));
  // The scheduled worker copy stays: a run of it may be under way.
  co_return platform::remove_file(agent.property_list);
}

}  // namespace

std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Reads from the source and writes to a separate string, so an added `&` is not escaped again:
  // `A&B` gives `A&amp;B`. Bytes of non-ASCII characters pass through unchanged.
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string daily_agent_property_list(std::string_view label, const std::filesystem::path& worker_copy,
                                      const std::filesystem::path& app) {
  // launchd counts StartInterval in seconds: 86400 is 24 × 60 × 60, one day. The last three
  // arguments tell the worker its mode, the app folder it serves and that the run was scheduled.
  return R"(<?xml version="1.0"?><plist version="1.0"><dict><key>Label</key><string>)" + std::string(label) +
         "</string><key>ProgramArguments</key><array><string>" + xml_escape(worker_copy.native()) +
         "</string><string>--update-worker</string><string>" + xml_escape(app.native()) +
         "</string><string>scheduled</string></array><key>RunAtLoad</key><true/><key>StartInterval</key>"
         "<integer>86400</integer><key>ProcessType</key><string>Background</string></dict></plist>";
}

Task<Status> set_daily_update_checks(SetupRun run, bool enable) {
  // Passes a copy of `run`, because the change below still needs it and moves it on.
  auto agent_lookup = daily_agent_of(run);
  auto found = co_await std::move(agent_lookup);
  DailyAgent agent = ZUVO_CO_TRY(std::move(found));
  if (enable) {
    auto change = enable_daily_checks(std::move(run), std::move(agent));
    co_return co_await std::move(change);
  }
  auto change = disable_daily_checks(std::move(run), std::move(agent));
  co_return co_await std::move(change);
}

}  // namespace zuvo::pellan
