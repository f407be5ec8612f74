/*
 * Starts the review interface as a child process and follows its standard output until it is ready
 * or has failed. start_review_child spawns it and gives the pipe to read_review_startup, which
 * takes lines from StartupLineReader and has read_startup_message sort them into milestones,
 * failures and the ready object. A failed start-up ends in kill_and_reap; a ready child goes, with
 * its pipe, to drain_review_child. Each spawned child thus has one place that reaps it.
 */
#include "video/review_handoff/review_child_startup.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include "base/record.h"
#include "base/text.h"
#include "base/time_bound.h"
#include "platform/child_reaping.h"
#include "platform/process_spawn.h"
#include "video/child_runs/diagnostic_line.h"
#include "video/engine/engine_context.h"
#include "video/review_ui/review_startup_lines.h"

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace zuvo {
namespace {

constexpr std::string_view kWorkspaceRootVariable = "MARLET_ROOT";

// The engine's environment as it stands, with the workspace root in place of any other.
std::vector<std::string> review_child_environment(const std::filesystem::path& workspace_root) {
  std::vector<std::string> out;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const auto equals = text.find('=');
    // The name up to the first '=' must match whole: "MARLET_ROOT=/a" is dropped,
    // "MARLET_ROOT_X=/b" is kept. Dropping each match before the new value is appended leaves one
    // definition, even if the inherited environment had duplicates.
    if (equals == std::string_view::npos || text.substr(0, equals) == kWorkspaceRootVariable) continue;
    out.emplace_back(text);
  }
  out.push_back(std::string(kWorkspaceRootVariable) + "=" + workspace_root.string());
  return out;
}

// The child's standard output, one line at a time: the bytes up to and including the
// next newline, or up to the end of the stream, or the first 16,385 bytes of a line
// that goes on longer.
class StartupLineReader {
 public:
  // Holds only a reference, so the pipe must outlive the reader.
  explicit StartupLineReader(asio::readable_pipe& output) : output_(output) {}

  Task<Result<std::string>> next() {
    while (true) {
      const auto newline = buffered_.find('\n');
      if (newline != std::string::npos || buffered_.size() > kMaxStartupLineBytes || ended_) {
        // With "ab\ncd" buffered the length is 3: "ab\n" is returned and "cd" waits for the next
        // call. With 20,000 bytes and no newline it is 16,385, one more than allowed, and that
        // extra byte lets read_startup_message recognise an oversized line.
        const std::size_t length =
            std::min(newline != std::string::npos ? newline + 1 : buffered_.size(), kMaxStartupLineBytes + 1);
        std::string line = buffered_.substr(0, length);
        buffered_.erase(0, length);
        co_return line;
      }
      std::array<char, kDrainBlockBytes> block;
      auto [ec, got] = co_await output_.async_read_some(asio::buffer(block), asio::as_tuple(asio::use_awaitable));
      // Appended before the error code is looked at, so bytes that arrive with it are not lost.
      buffered_.append(block.data(), got);
      if (ec == asio::error::eof) {
        // The end is not an error here. An unfinished last line is returned first, and the next
        // call gives an empty string; a blank line still holds its newline, so empty means the
        // end.
        ended_ = true;
      } else if (ec) {
        co_return Error::from_error_code(std::error_code(ec.value(), std::system_category()));
      }
    }
  }

 private:
  asio::readable_pipe& output_;
  std::string buffered_;
  bool ended_ = false;
};

// A milestone, or the ready object; the child's own reason when it reports a failure.
Result<std::optional<Json>> read_startup_message(std::string_view line) {
  if (!is_valid_utf8(line)) return Error("stream did not contain valid UTF-8", ErrorKind::invalid_input);
  if (line.size() > kMaxStartupLineBytes) return refusal("oversized review startup message");
  auto parsed = parse_json(line);
  if (!parsed.ok()) return std::move(parsed).error().context("invalid review startup message");
  const Json& message = parsed.value();
  if (message.is_object()) {
    // Looked at first, so a message that also has an "error" member counts as a milestone. The
    // empty optional returned below tells read_review_startup to read on, while a stage the codec
    // cannot read fails the start-up.
    if (const auto stage = message.find("preparation"); stage != message.end()) {
      const PreparationStage read = ZUVO_TRY(Codec<PreparationStage>::read(*stage));
      write_diagnostic_line("Zuvo review preparation: " + std::string(preparation_stage_display_name(read)));
      return std::optional<Json>();
    }
    // An "error" that is not text is passed over here, and the message must then pass as a ready
    // object.
    if (const auto reason = message.find("error"); reason != message.end() && reason->is_string()) {
      return Error(reason->get<std::string>());
    }
  }
  // False for both keys when the message is no object, so a line such as `[]` is refused as an
  // invalid ready message.
  const auto is_string_member = [&](std::string_view key) {
    const auto member = message.is_object() ? message.find(key) : message.end();
    return member != message.end() && member->is_string();
  };
  if (!is_string_member("review_url") || !is_string_member("session_path")) {
    return refusal("invalid review ready message");
  }
  return std::optional<Json>(message);
}

Task<void> kill_and_reap(pid_t pid) {
  // The kill comes first because reaping waits for the child to exit, and a child still running
  // could hold it up.
  platform::kill_child(pid);
  // A cancelled call still reaps what it started.
  co_await asio::this_coro::reset_cancellation_state();
  auto reaping = platform::reap_child(pid);
  co_await std::move(reaping);
}

}  // namespace

platform::ChildCommand review_child_command(const EngineContext& context, const OpenArgs& args,
                                            const std::filesystem::path& program) {
  platform::ChildCommand command;
  command.program = program;
  command.args = {"--review-ui", args.review_path, args.presentation_path, "--handoff"};
  if (args.auto_render) command.args.emplace_back("--auto-render");
  command.environment = review_child_environment(context.workspace_root);
  command.inherit_stderr = true;
  command.outlives_parent = true;
  return command;
}

Task<Result<Json>> read_review_startup(asio::readable_pipe& output, std::chrono::milliseconds line_timeout) {
  StartupLineReader lines(output);
  for (std::size_t read = 0;; ++read) {
    // Checked before each read, so the ready line can be the 105th at the latest; after 105
    // milestones no further line is read.
    if (read == kMaxStartupLines) co_return refusal("review preparation exceeded its milestone bound");
    // The limit starts anew for each line, so it does not bound the whole start-up: 105 lines at
    // the default 30 seconds allow up to 3,150 seconds.
    auto reading = within_time(lines.next(), line_timeout);
    auto line = co_await std::move(reading);
    if (!line.ok()) co_return std::move(line).error();
    // Two layers: a failed result is a read error, while a successful one without a value means
    // that the time ran out.
    if (!line->has_value()) co_return Error("review preparation stalled; no session opened", ErrorKind::timed_out);
    if ((*line)->empty()) co_return Error("review process exited before ready");
    auto message = read_startup_message(**line);
    if (!message.ok()) co_return std::move(message).error();
    // Anything already buffered behind the ready line is discarded together with the reader.
    if (message->has_value()) co_return std::move(**message);
  }
}

// Takes the pipe by value, so the task owns it after start_review_child has returned. Without a
// reader, a child that keeps writing would block once the pipe is full.
Task<void> drain_review_child(pid_t pid, asio::readable_pipe output) {
  std::array<char, kDrainBlockBytes> block;
  while (true) {
    auto [ec, got] = co_await output.async_read_some(asio::buffer(block), asio::as_tuple(asio::use_awaitable));
    if (ec) break;  // the end of the stream, or a read error: both end the draining
  }
  boost::system::error_code ignored;
  output.close(ignored);
  auto reaping = platform::reap_child(pid);
  co_await std::move(reaping);
}

Task<Result<Json>> start_review_child(const EngineContext& context, const OpenArgs& args,
                                      const ReviewChildLauncher& launcher) {
  const platform::ChildCommand command = review_child_command(context, args, launcher.program);
  // A failed spawn returns from here, before there is a child to kill.
  auto spawned = ZUVO_CO_TRY(platform::spawn_child(launcher.program, command));
  const auto own_executor = co_await asio::this_coro::executor;
  // The pipe gets this executor, not the calling task's own, because it moves on to the drain
  // task, which runs on a strand of its own.
  const auto executor = unstranded(own_executor);
  // `release` hands the descriptor over, so that the pipe alone closes it.
  asio::readable_pipe output(executor, spawned.stdout_read.release());
  auto reading = read_review_startup(output, launcher.line_timeout);
  auto ready = co_await std::move(reading);
  if (!ready.ok()) {
    boost::system::error_code ignored;
    // An error from closing is ignored so that the caller gets the start-up failure.
    output.close(ignored);
    auto ending = kill_and_reap(spawned.pid);
    co_await std::move(ending);
    co_return std::move(ready).error();
  }
  // From here the child lives on its own; only this task still reads and reaps it.
  asio::co_spawn(make_task_strand(executor), drain_review_child(spawned.pid, std::move(output)), asio::detached);
  // The drain task has its own copy of the process ID and owns the pipe, so nothing it needs ends
  // with this coroutine.
  co_return std::move(ready).value();
}

}  // namespace zuvo
