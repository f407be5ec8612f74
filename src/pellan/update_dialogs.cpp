/*
 * Shows the update worker's dialogs by running osascript on a fixed script, and reads the answer
 * from its standard output. The message travels as an argument of its own, so quotes in it need no
 * escaping. A dialog that fails is an error, never a plain "no".
 */
#include "pellan/update_dialogs.h"

#include <utility>
#include <vector>

#include "base/text.h"

namespace zuvo::pellan {
namespace {

constexpr std::string_view kUpdateNoticeScript =
    "on run argv\n"
    R"(display dialog (item 1 of argv) with title "Zuvo updates" buttons {"OK"} default button "OK")"
    "\nend run";

// "Later" is the default button, so pressing Return does not install.
constexpr std::string_view kUpdateQuestionScript =
    "on run argv\n"
    R"(set r to display dialog (item 1 of argv) with title "Zuvo update" buttons {"Later", "Install"} )"
    R"(default button "Later")"
    "\nreturn button returned of r\nend run";

}  // namespace

Task<Result<bool>> show_update_dialog(SystemPrograms programs, std::string message, bool ask) {
  // "--" ends osascript's own options, so a message that starts with "-" stays text.
  std::vector<std::string> args = {"-e", std::string(ask ? kUpdateQuestionScript : kUpdateNoticeScript), "--",
                                   std::move(message)};
  auto dialog = run_system_program(std::move(programs), SystemProgram::osascript, std::move(args));
  auto shown = co_await std::move(dialog);
  if (!shown.ok() || !shown->exit.success()) {
    Error unavailable("Update dialog cancelled or unavailable", ErrorKind::cancelled);
    if (!shown.ok()) unavailable = std::move(shown).error().context("Update dialog cancelled or unavailable");
    co_return unavailable;
  }
  // osascript ends its output with a line feed, which has to go before the comparison.
  co_return trim_unicode_whitespace(utf8_lossy(shown->stdout_bytes)) == "Install";
}

std::string update_failure_message(const Error& failure) {
  return "Zuvo could not complete the update.\n\n" + failure.single_line();
}

}  // namespace zuvo::pellan
