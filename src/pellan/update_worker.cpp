/*
 * Starts the detached update worker and carries out its check. The launcher copies the executable
 * into a new kept folder and spawns the copy with the app's path and a mode word. The worker turns
 * that word into a mode, validates the configuration, takes the check lock, probes the feed and
 * acts on the probe's exit status: it offers an install, shows a notice or stays quiet. A failure
 * travels back as a status to the worker's entry, which shows it in a dialog for manual checks
 * alone.
 */
#include "pellan/update_worker.h"

#include <utility>
#include <vector>

#include "base/text.h"
#include "installer_readiness/update_state.h"
#include "pellan/bundle_paths.h"
#include "pellan/daily_update_checks.h"
#include "pellan/executable_copy.h"
#include "pellan/home_folder.h"
#include "pellan/sparkle.h"
#include "pellan/update_config.h"
#include "pellan/update_dialogs.h"
#include "pellan/update_install.h"
#include "platform/files.h"
#include "platform/process_spawn.h"
#include "video/child_runs/diagnostic_line.h"
#include "video/workspace/temp_files.h"

namespace zuvo::pellan {
namespace {

constexpr std::string_view kWorkerCopyName = "zuvo-update-worker";
constexpr std::string_view kWorkerLogName = "worker.log";

enum class UpdateMode : std::uint8_t { manual, scheduled, probe };

// Words match exactly, so "Manual" is an error. The launcher below sends only "manual" or
// "scheduled".
Result<UpdateMode> parse_update_mode(std::string_view word) {
  if (word == "manual") return UpdateMode::manual;
  if (word == "scheduled") return UpdateMode::scheduled;
  if (word == "probe") return UpdateMode::probe;
  return Error("invalid update mode", ErrorKind::invalid_input);
}

// A link to a regular file counts; a folder, or a status that cannot be read, counts as not opted
// in.
bool daily_checks_opted_in(const std::filesystem::path& state) {
  const auto marker = platform::status_following_links(state / kAutomaticChecksMarkerName);
  return marker.ok() && marker->type == platform::FileType::regular;
}

Task<Status> show_notice(SystemPrograms programs, std::string_view message) {
  auto notice = show_update_dialog(std::move(programs), std::string(message), false);
  auto shown = co_await std::move(notice);
  // The answer is dropped because a notice has a single button; only a failed dialog matters.
  if (!shown.ok()) co_return std::move(shown).error();
  co_return ok_status();
}

// The question, and the install when the user chose it.
Task<Status> offer_install(SetupServices services, std::filesystem::path app, std::filesystem::path home) {
  auto question = show_update_dialog(services.programs, std::string(kUpdateAvailableQuestion), true);
  auto answered = co_await std::move(question);
  // "Later" is a normal end, while a cancelled question arrives as an error and is returned from
  // here.
  if (!ZUVO_CO_TRY(std::move(answered))) co_return ok_status();
  auto install = install_update(services, app, home);
  auto installed = co_await std::move(install);
  ZUVO_CO_TRY(std::move(installed));
  auto notice = show_notice(services.programs, kUpdatedNotice);
  co_return co_await std::move(notice);
}

// Every step of one check; the caller shows a manual check's failure.
Task<Status> run_update_check(SetupServices services, EnvironmentLookup environment, std::string app,
                              std::string mode_word) {
  // Home, mode word, app and configuration are checked before the lock is taken, so a bad call
  // fails without creating an updater log.
  const auto home = ZUVO_CO_TRY(checked_home(environment));
  const UpdateMode mode = ZUVO_CO_TRY(parse_update_mode(mode_word));
  const auto canonical_app = ZUVO_CO_TRY(canonical_app_folder(app));
  const Config config = ZUVO_CO_TRY(read_update_config(canonical_app / kUpdateConfigUnderApp));
  const auto state = ZUVO_CO_TRY(update_state_dir(home, canonical_app));
  // Removing the marker alone is enough to stop scheduled checks.
  if (mode == UpdateMode::scheduled && !daily_checks_opted_in(state)) co_return ok_status();

  // Held until this worker ends, an install it starts included.
  const platform::Fd check_lock = ZUVO_CO_TRY(lock_update_check(state));
  const KeptFile log = ZUVO_CO_TRY(create_updater_log(state, "check-"));
  const std::string log_context = "Full updater log: " + display_path(log.path);
  auto probe = run_sparkle(canonical_app, sparkle_probe_args(canonical_app, config.feed_url), log.handle.get());
  auto probed = co_await std::move(probe);
  const platform::ChildExit exit = ZUVO_CO_TRY(std::move(probed).context(log_context));
  // A signal passes false with a filler 0, and the flag keeps that 0 from reading as an available
  // update.
  const UpdateCheckResult result =
      ZUVO_CO_TRY(interpret_probe_status(exit.code.has_value(), exit.code.value_or(0)).context(log_context));
  // Written before the mode is looked at, because a probe returns right after it and reports its
  // result through this line.
  write_diagnostic_line("Zuvo update check: " + std::string(update_check_result_name(result)) +
                        "; log=" + display_path(log.path));
  if (mode == UpdateMode::probe) co_return ok_status();

  switch (result) {
    case UpdateCheckResult::available: {
      auto offer = offer_install(std::move(services), canonical_app, home);
      co_return co_await std::move(offer);
    }
    case UpdateCheckResult::current: {
      // A scheduled check says nothing when there is nothing to act on; an available update or a
      // major upgrade is shown in both modes.
      if (mode == UpdateMode::scheduled) co_return ok_status();
      auto notice = show_notice(services.programs, kUpToDateNotice);
      co_return co_await std::move(notice);
    }
    case UpdateCheckResult::major_upgrade: {
      auto notice = show_notice(services.programs, kMajorUpgradeNotice);
      co_return co_await std::move(notice);
    }
  }
  co_return ok_status();
}

}  // namespace

std::string_view update_check_result_name(UpdateCheckResult result) {
  switch (result) {
    case UpdateCheckResult::available:
      return "Available";
    case UpdateCheckResult::current:
      return "Current";
    case UpdateCheckResult::major_upgrade:
      return "MajorUpgrade";
  }
  return "Unknown";
}

// Maps the tool's exit status to a result. Any status other than 0, 4 and 2, and any end by
// signal, is an error, so a failed check never passes for an up-to-date app.
Result<UpdateCheckResult> interpret_probe_status(bool exited_normally, int status) {
  if (exited_normally && status == 0) return UpdateCheckResult::available;
  if (exited_normally && status == 4) return UpdateCheckResult::current;
  if (exited_normally && status == 2) return UpdateCheckResult::major_upgrade;
  // Rebuilt from the two arguments for the message: status 1 reads "exit Some(1)" and a signal
  // "exit None".
  platform::ChildExit exit;
  if (exited_normally) exit.code = status;
  return Error("Sparkle check failed (exit " + exit_status_text(exit) + "); not evidence that Zuvo is current");
}

Task<Status> launch_update_worker(SetupRun run, bool scheduled) {
  const auto app = ZUVO_CO_TRY(canonical_app_folder(run.app));
  auto state = ZUVO_CO_TRY(update_state_dir(run.home, app));
  // Made absolute, so the worker's program and log paths do not depend on the working folder.
  if (state.is_relative()) state = ZUVO_CO_TRY(platform::current_directory()) / state;

  TempBuilder builder;
  builder.prefix = "worker-";
  // Kept, because the worker still runs from this folder after the launcher has returned.
  builder.keep = true;
  auto created = create_temp_dir_in(builder, state);
  const auto folder = keep_temp_dir(ZUVO_CO_TRY(std::move(created).context("cannot create an update worker folder")));
  const auto worker = folder / kWorkerCopyName;
  // The worker runs from its own copy because an install may replace the bundle while it is
  // running.
  ZUVO_CO_TRY(copy_executable_new(run.bundle.launcher, worker));
  auto opened = platform::create_exclusive(folder / kWorkerLogName, 0666, true);
  // Has to stay open until the spawn below, since the command carries only the descriptor's
  // number.
  const platform::Fd log = ZUVO_CO_TRY(std::move(opened).context("cannot create " + display_path(folder / kWorkerLogName)));

  platform::ChildCommand command;
  command.program = worker;
  command.args = {"--update-worker", app.native(), scheduled ? "scheduled" : "manual"};
  command.output_file = log.get();
  command.detached = true;
  // Never awaited: the worker outlives this process, and nothing here may kill it.
  auto started = platform::spawn_child(worker, command);
  if (!started.ok()) co_return std::move(started).error().context("cannot start the update worker " + display_path(worker));
  co_return ok_status();
}

Task<Status> update_worker_main(SetupServices services, EnvironmentLookup environment, std::string app,
                                std::string mode) {
  // Read now because `mode` is moved into the check below; `programs` is copied for the same
  // reason, as the failure dialog needs it after `services` is gone.
  const bool manual = mode == "manual";
  const SystemPrograms programs = services.programs;
  auto check = run_update_check(std::move(services), std::move(environment), std::move(app), std::move(mode));
  Status outcome = co_await std::move(check);
  // A scheduled or probe failure opens no dialog and is reported only through the returned status.
  if (!outcome.ok() && manual) {
    // The failure is reported on standard error whether or not the notice could be shown.
    auto notice = show_update_dialog(programs, update_failure_message(outcome.error()), false);
    auto ignored = co_await std::move(notice);
    (void)ignored;
  }
  co_return outcome;
}

}  // namespace zuvo::pellan
