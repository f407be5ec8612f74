/*
 * Decides what a run does from its first argument or, without arguments, from the main menu.
 * Commands branch off by how much they need: the update worker before the bundle is located, the
 * engine launch right after, and the rest once HOME and the app folder are known and packed into a
 * `SetupRun`. That value is moved into the command that runs, so whatever is needed afterwards
 * must be copied out first. The outer entry adds only the failure dialog.
 */
#include "pellan/setup_main.h"

#include <optional>
#include <utility>

#include "base/text.h"
#include "pellan/bundle_paths.h"
#include "pellan/client_registration.h"
#include "pellan/daily_update_checks.h"
#include "pellan/dialogs.h"
#include "pellan/engine_launch.h"
#include "pellan/home_folder.h"
#include "pellan/setup_commands.h"
#include "pellan/setup_run.h"
#include "pellan/update_worker.h"
#include "platform/files.h"

namespace zuvo::pellan {
namespace {

constexpr std::string_view kUpdateConfigName = "update-config.json";

// A menu is offered only by a bundle that can update itself.
bool has_update_config(const BundlePaths& bundle) {
  // A status that cannot be read counts as no configuration, and the run goes straight to client
  // connection without a menu.
  const auto status = platform::status_following_links(bundle.resources / kUpdateConfigName);
  return status.ok() && status->type == platform::FileType::regular;
}

// Every check here comes before registration writes anything, so the messages
// that promise unchanged settings hold.
Task<Status> connect_clients(SetupRun run) {
  const auto workspace = run.home / kDefaultWorkspaceUnderHome;
  // The registered command contains the launcher's path, which would stop working once a mounted
  // volume is ejected.
  if (is_under_volumes(run.bundle.launcher)) {
    co_return Error(
        "Drag Zuvo Local Test.app to Applications first, then open the installed copy. No settings changed.",
        ErrorKind::invalid_input);
  }
  // The usage error is the starting value and survives when neither branch runs, as with
  // "--connect-claude extra", which makes two arguments.
  Result<ClientChoice> choice = Error(std::string(kConnectUsage), ErrorKind::invalid_input);
  // Still true after the main menu, because its answer is passed separately and never stored in
  // `args`.
  if (run.from_finder()) {
    auto dialog = show_client_choice(run.services.programs);
    choice = co_await std::move(dialog);
  } else if (run.args.size() == 1) {
    choice = parse_client_choice(run.args.front());
  }
  if (!choice.ok()) co_return std::move(choice).error();

  // Taken before `run` is moved: a moved-from `args` may be empty and would make any run look like
  // one from Finder.
  const bool from_finder = run.from_finder();
  const SystemPrograms programs = run.services.programs;
  auto flow = run_connection_flow(std::move(run), choice.value(), workspace);
  auto connected = co_await std::move(flow);
  if (!connected.ok() || !from_finder) co_return connected;

  auto open = open_in_finder(programs, workspace);
  auto opened = co_await std::move(open);
  // If `open` cannot be started, the closing notice is skipped, although the clients are already
  // connected.
  if (!opened.ok()) co_return opened;
  auto notice = show_connected_notice(programs);
  co_return co_await std::move(notice);
}

// The first argument, or the menu's answer.
Task<Status> dispatch(SetupRun run, std::string word) {
  const SetupCommand command = find_setup_command(word);
  switch (command) {
    case SetupCommand::finish:
      co_return ok_status();
    case SetupCommand::check_updates:
    case SetupCommand::check_updates_scheduled: {
      auto launch = launch_update_worker(std::move(run), command == SetupCommand::check_updates_scheduled);
      co_return co_await std::move(launch);
    }
    case SetupCommand::enable_update_checks:
    case SetupCommand::disable_update_checks: {
      auto change = set_daily_update_checks(std::move(run), command == SetupCommand::enable_update_checks);
      co_return co_await std::move(change);
    }
    // The first two arrive here only as a menu answer, since `run_setup_main` handles them earlier
    // as arguments. With no default label, a compiler that warns about unhandled enumerators
    // points here when a command is added.
    case SetupCommand::update_worker:
    case SetupCommand::launch_engine:
    case SetupCommand::connect_clients:
      break;
  }
  auto connect = connect_clients(std::move(run));
  co_return co_await std::move(connect);
}

}  // namespace

Task<Status> run_setup_main(std::vector<std::string> args, EnvironmentLookup environment, SetupServices services) {
  // No arguments stays distinct from `connect_clients`, the result for an unknown word; an empty
  // optional equals neither command tested below.
  const auto first = args.empty() ? std::nullopt : std::optional(find_setup_command(args.front()));

  // The worker is handed its app folder, so it needs nothing of the bundle around it.
  if (first == SetupCommand::update_worker) {
    // The count includes the command word: "--update-worker", APP and the mode make three.
    if (args.size() != 3) co_return Error(std::string(kUpdateWorkerUsage), ErrorKind::invalid_input);
    auto worker = update_worker_main(std::move(services), std::move(environment), args[1], args[2]);
    co_return co_await std::move(worker);
  }

  const auto launcher = ZUVO_CO_TRY(services.canonical_executable());
  const BundlePaths bundle = ZUVO_CO_TRY(bundle_paths_of(launcher));

  // A client's launch needs neither HOME nor the location guard.
  if (first == SetupCommand::launch_engine) {
    if (args.size() != 2) co_return Error(std::string(kEngineLaunchUsage), ErrorKind::invalid_input);
    co_return exec_engine(bundle.contents, bundle.resources, args[1]);
  }

  const auto home = ZUVO_CO_TRY(checked_home(environment));
  const auto app = ZUVO_CO_TRY(app_folder_of(bundle));
  // `bundle` is copied because the menu check below still reads it; the arguments and services are
  // reachable only through `run` from here on.
  SetupRun run{std::move(args), std::move(services), bundle, app, home, std::move(environment)};

  if (!run.from_finder()) {
    // A copy, because the string belongs to `run`, which moves away in the next call.
    std::string word = run.args.front();
    auto command = dispatch(std::move(run), std::move(word));
    co_return co_await std::move(command);
  }
  if (!has_update_config(bundle)) {
    auto connect = connect_clients(std::move(run));
    co_return co_await std::move(connect);
  }
  auto menu = show_main_menu(run.services.programs);
  auto answered = co_await std::move(menu);
  std::string answer = ZUVO_CO_TRY(std::move(answered));
  auto command = dispatch(std::move(run), std::move(answer));
  co_return co_await std::move(command);
}

Task<Status> report_setup_failure(std::vector<std::string> args, EnvironmentLookup environment,
                                  SetupServices services) {
  // Both values are saved before the moves below, so the dialog decision rests on the arguments as
  // given.
  const bool from_finder = args.empty();
  const SystemPrograms programs = services.programs;
  auto setup = run_setup_main(std::move(args), std::move(environment), std::move(services));
  Status outcome = co_await std::move(setup);
  if (!outcome.ok() && from_finder) {
    auto dialog = show_failure_dialog(programs, outcome.error());
    co_await std::move(dialog);
  }
  co_return outcome;
}

}  // namespace zuvo::pellan
