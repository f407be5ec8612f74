/*
 * Builds Sparkle's probe and install command lines, creates the log for a run, and runs the tool.
 * A caller makes the log first, lends its descriptor to the run and then judges the exit itself,
 * because a non-zero status comes back as a value and not as an error.
 */
#include "pellan/sparkle.h"

#include <utility>

#include "base/text.h"

namespace zuvo::pellan {

std::vector<std::string> sparkle_probe_args(const std::filesystem::path& app, const std::string& feed_url) {
  return {app.native(), "--probe", "--verbose", "--user-agent-name", "Zuvo", "--feed-url", feed_url};
}

std::vector<std::string> sparkle_install_args(const std::filesystem::path& app, const std::string& feed_url) {
  return {app.native(), "--check-immediately", "--interactive", "--verbose", "--user-agent-name", "Zuvo",
          "--feed-url",  feed_url};
}

// `log` is borrowed: the caller keeps the descriptor open until the task has finished.
Task<Result<platform::ChildExit>> run_sparkle(std::filesystem::path app, std::vector<std::string> args, int log) {
  platform::ChildCommand command;
  command.program = app / kSparkleToolUnderApp;
  command.args = std::move(args);
  command.output_file = log;
  // Taken before the move below, which hands `command` and its path away.
  const std::string shown = display_path(command.program);
  auto run = platform::run_child(std::move(command));
  auto ran = co_await std::move(run);
  if (!ran.ok()) co_return std::move(ran).error().context("cannot run Sparkle's updater " + shown);
  co_return ran->exit;
}

Result<KeptFile> create_updater_log(const std::filesystem::path& state, const std::string& prefix) {
  TempBuilder builder;
  builder.prefix = prefix;
  builder.suffix = ".log";
  builder.keep = true;
  auto log = create_temp_file_with(builder, state);
  if (!log.ok()) return std::move(log).error().context("cannot create an updater log in " + display_path(state));
  return keep_temp_file(std::move(log).value());
}

std::string exit_status_text(const platform::ChildExit& exit) {
  return exit.code ? "Some(" + std::to_string(*exit.code) + ")" : "None";
}

}  // namespace zuvo::pellan
