/*
 * Each reader here runs one system program and turns its exit status and captured output into a
 * Result. An error from the run itself goes straight back to the caller, and a non-zero exit is
 * then judged by each function in its own way. Reading a signature takes two codesign runs in
 * order, first verification and then display, and the display text goes through the identity line
 * parser. That line is what a later reading is compared with to tell whether the app is still the
 * same.
 */
#include "pellan/bundle_metadata.h"

#include <utility>
#include <vector>

#include "base/text.h"

namespace zuvo::pellan {

Task<Result<std::string>> read_plist_value(SystemPrograms programs, std::filesystem::path plist, std::string key) {
  std::vector<std::string> args = {"-c", "Print :" + key, plist.native()};
  auto run = run_system_program(std::move(programs), SystemProgram::plist_buddy, std::move(args));
  auto ran = co_await std::move(run);
  const auto output = ZUVO_CO_TRY(std::move(ran));
  if (!output.exit.success()) {
    co_return Error("Cannot read updater metadata " + key + " at " + display_path(plist));
  }
  // Checked before trimming, which works on Unicode characters and so needs well-formed text.
  if (!is_valid_utf8(output.stdout_bytes)) {
    co_return Error("updater metadata " + key + " at " + display_path(plist) + " is not valid UTF-8",
                    ErrorKind::invalid_input);
  }
  co_return std::string(trim_unicode_whitespace(output.stdout_bytes));
}

Task<Result<std::string>> read_bundle_identifier(SystemPrograms programs, std::filesystem::path app) {
  auto read = read_plist_value(std::move(programs), app / kAppInfoPlistUnderApp, "CFBundleIdentifier");
  co_return co_await std::move(read);
}

Task<Result<bool>> app_signature_verifies(SystemPrograms programs, std::filesystem::path app) {
  std::vector<std::string> args = {"--verify", "--deep", "--strict", app.native()};
  auto run = run_system_program(std::move(programs), SystemProgram::codesign, std::move(args));
  auto ran = co_await std::move(run);
  const auto output = ZUVO_CO_TRY(std::move(ran));
  // A non-zero exit is an answer here, not an error: the caller gets `false`, and an error only
  // when the run itself failed.
  co_return output.exit.success();
}

Task<Result<std::string>> read_app_signature(SystemPrograms programs, std::filesystem::path app) {
  // `programs` is copied for this run because the display run below still needs it, and moves it.
  auto verify = app_signature_verifies(programs, app);
  auto verified = co_await std::move(verify);
  if (!ZUVO_CO_TRY(std::move(verified))) co_return Error("App signature failed verification");

  std::vector<std::string> args = {"--display", "--verbose=4", app.native()};
  auto display = run_system_program(std::move(programs), SystemProgram::codesign, std::move(args));
  auto displayed = co_await std::move(display);
  const auto output = ZUVO_CO_TRY(std::move(displayed));
  if (!output.exit.success()) co_return Error("Cannot read app signature identity");
  // codesign writes its display details to standard error, so standard output is not looked at.
  co_return app_identity_line(output.stderr_lines.kept_text());
}

Result<std::string> app_identity_line(std::string_view codesign_stderr) {
  const std::string text = utf8_lossy(codesign_stderr);
  for (const auto line : split_lines(text)) {
    if (line.starts_with("CDHash=")) return std::string(line);
  }
  return Error("Missing sealed app code-directory hash");
}

bool same_app_identity(const Result<std::string>& second, const std::string& before) {
  // A failed second reading counts as a different identity, and `value()` is reached only after
  // `ok()`.
  return second.ok() && second.value() == before;
}

}  // namespace zuvo::pellan
