/*
 * Runs AppleScript dialogs and the `open` tool as child processes and turns what comes back into
 * results. The fixed scripts go through `run_script`; the failure dialog builds its own argument
 * list because it alone carries a variable text. Two kinds of failure stay apart: an error from
 * `run_system_program` itself, and a child that ran but exited without success. The menu and the
 * client choice check both, the other calls look at most at the first.
 */
#include "pellan/dialogs.h"

#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"

namespace zuvo::pellan {
namespace {

// The three update items must match their words in `kSetupWords` byte for byte; a reworded item
// would find no entry and start client connection instead.
constexpr std::string_view kMainMenuScript =
    R"(choose from list {"Connect AI clients", "Check for updates", "Enable daily update checks", )"
    R"("Disable daily update checks"} with title "Zuvo" default items {"Connect AI clients"})";

// With both clients selected osascript prints "Claude Desktop, Codex", and `parse_client_choice`
// is handed that text, so these names and that parser have to change together.
constexpr std::string_view kClientChoiceScript =
    R"(choose from list {"Claude Desktop", "Codex"} with title "Zuvo Local Test" with prompt )"
    R"("Choose either or both clients. Close selected clients before setup. Videos go in Movies/Zuvo Local Test. )"
    R"(Not for public distribution." default items {"Claude Desktop"} multiple selections allowed true)";

constexpr std::string_view kConnectedNoticeScript =
    R"(display dialog "Zuvo Local Test is connected. Restart selected clients, start a new conversation, and ask )"
    R"(Zuvo to list your videos. Do not run simultaneous edits in the same workspace." buttons {"OK"} )"
    R"(default button "OK")";

// The message arrives as data and not as script source, so a double quote or backslash in an error
// needs no escaping. The line feeds are part of the syntax: the handler's opening, its statement
// and `end run` must stand on separate lines.
constexpr std::string_view kFailureDialogScript =
    "on run argv\n"
    R"( display dialog (item 1 of argv) with title "Zuvo setup could not finish" buttons {"OK"} )"
    R"(default button "OK" with icon caution)"
    "\nend run";

constexpr std::string_view kFailureReassurance =
    "Existing settings and footage are preserved. If a client was already connected, rerunning setup is safe.";

Task<Result<platform::ChildOutput>> run_script(SystemPrograms programs, std::string_view script) {
  std::vector<std::string> args = {"-e", std::string(script)};
  return run_system_program(std::move(programs), SystemProgram::osascript, std::move(args));
}

// osascript prints the chosen items and a line feed.
Result<std::string> dialog_answer(const platform::ChildOutput& output) {
  if (!is_valid_utf8(output.stdout_bytes)) {
    return Error("the dialog answer is not valid UTF-8", ErrorKind::invalid_input);
  }
  // "false" with its line feed becomes plain "false", which the exact comparison in
  // `find_setup_command` needs.
  return std::string(trim_unicode_whitespace(output.stdout_bytes));
}

}  // namespace

Task<Result<std::string>> show_main_menu(SystemPrograms programs) {
  auto menu = run_script(std::move(programs), kMainMenuScript);
  auto shown = co_await std::move(menu);
  const auto output = ZUVO_CO_TRY(std::move(shown));
  // The Cancel button does not lead here: `choose from list` then prints "false" with a successful
  // exit, and that goes on as the answer.
  if (!output.exit.success()) co_return Error("Zuvo menu cancelled", ErrorKind::cancelled);
  co_return dialog_answer(output);
}

Task<Result<ClientChoice>> show_client_choice(SystemPrograms programs) {
  auto dialog = run_script(std::move(programs), kClientChoiceScript);
  auto shown = co_await std::move(dialog);
  const auto output = ZUVO_CO_TRY(std::move(shown));
  if (!output.exit.success()) co_return Error("Client selection cancelled; settings unchanged", ErrorKind::cancelled);
  const auto answer = ZUVO_CO_TRY(dialog_answer(output));
  co_return parse_client_choice(answer);
}

Task<Status> show_connected_notice(SystemPrograms programs) {
  auto notice = run_script(std::move(programs), kConnectedNoticeScript);
  auto shown = co_await std::move(notice);
  if (!shown.ok()) co_return std::move(shown).error();
  co_return ok_status();
}

Task<Status> open_in_finder(SystemPrograms programs, std::filesystem::path folder) {
  // The path is a single argument, so the spaces in "Movies/Zuvo Local Test" need no quoting.
  std::vector<std::string> args = {folder.native()};
  auto open = run_system_program(std::move(programs), SystemProgram::open, std::move(args));
  auto opened = co_await std::move(open);
  if (!opened.ok()) co_return std::move(opened).error();
  co_return ok_status();
}

std::string failure_dialog_message(const Error& failure) {
  return failure.single_line() + "\n\n" + std::string(kFailureReassurance);
}

Task<void> show_failure_dialog(SystemPrograms programs, Error failure) {
  // Without "--", a message that begins with a dash could be read as an option of osascript.
  std::vector<std::string> args = {"-e", std::string(kFailureDialogScript), "--", failure_dialog_message(failure)};
  // Whether the dialog could be shown changes nothing: the error is reported anyway.
  auto dialog = run_system_program(std::move(programs), SystemProgram::osascript, std::move(args));
  auto ignored = co_await std::move(dialog);
  (void)ignored;
}

}  // namespace zuvo::pellan
