/*
 * Takes one child from program lookup to exit status. run_child_observed spawns it, feeds its
 * input while draining its output, then waits for it, and it reports a cancelled run as a result
 * with the output so far. run_child wraps that and turns a cancelled run into an error.
 * find_program and ChildExit also serve callers elsewhere, such as the pipeline.
 */
#include "platform/child_process.h"

#include <string.h>

#include <cerrno>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/readable_pipe.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/writable_pipe.hpp>
#include <boost/process/v2/environment.hpp>
#include <boost/process/v2/process.hpp>

#include "platform/child_streams.h"
#include "platform/process_spawn.h"

namespace zuvo::platform {
namespace {

namespace bp = boost::process::v2;
using namespace asio::experimental::awaitable_operators;
using namespace detail;

// Closing ends the child's input; a child that reads to the end would otherwise never exit. The
// result of the write is dropped on purpose, since a child may stop reading early and still
// succeed. The bytes must outlive this coroutine.
Task<void> write_and_close(asio::writable_pipe& pipe, const std::string& bytes) {
  auto writing = write_unless_closed(pipe, bytes);
  co_await std::move(writing);
  boost::system::error_code ignored;
  pipe.close(ignored);
}

}  // namespace

std::string signal_name(int signal) {
  // The abbreviation comes without its prefix, "KILL" for 9, and is null for an unknown number.
  // The empty string then makes describe() leave out the brackets.
  const char* abbreviation = ::sigabbrev_np(signal);
  return abbreviation != nullptr ? std::string("SIG") + abbreviation : std::string();
}

std::string ChildExit::describe() const {
  if (code) return "exit status: " + std::to_string(*code);
  if (signal) {
    const std::string name = signal_name(*signal);
    return "signal: " + std::to_string(*signal) + (name.empty() ? "" : " (" + name + ")") +
           (core_dumped ? " (core dumped)" : "");
  }
  return "unknown status";
}

Result<std::filesystem::path> find_program(const std::filesystem::path& program) {
  // A path is not checked for existence here, so a wrong one shows up only at the launch.
  if (program.native().find('/') != std::string::npos) return program;
  auto found = bp::environment::find_executable(program.native());
  if (found.empty()) return Error::from_errno(ENOENT);
  return std::filesystem::path(found.native());
}

Task<Result<ChildRun>> run_child_observed(ChildCommand command) {
  auto executor = co_await asio::this_coro::executor;
  auto program = find_program(command.program);
  if (!program.ok()) co_return std::move(program).error();

  auto spawned = spawn_child(*program, command);
  if (!spawned.ok()) co_return std::move(spawned).error();
  // From here the process object owns the child: destroying it kills and reaps it.
  bp::process child(executor, spawned->pid);
  asio::readable_pipe out(executor), err(executor);
  asio::writable_pipe in(executor);
  if (spawned->stdout_read.valid()) out.assign(spawned->stdout_read.release());
  if (spawned->stderr_read.valid()) err.assign(spawned->stderr_read.release());
  if (spawned->stdin_write.valid()) in.assign(spawned->stdin_write.release());

  ChildRun run;
  StderrReader errors(std::move(command.keep_stderr_line), std::move(command.copy_stderr));
  std::exception_ptr failure;
  try {
    // These conditions decide which pipes are read: an output file takes both streams, so neither
    // is read then.
    const bool piped_out = !command.discard_stdout && !command.output_file;
    const bool piped_err = !command.discard_stderr && !command.inherit_stderr && !command.output_file;
    auto read_out = !piped_out             ? nothing()
                    : command.take_stdout ? read_to_end(out, command.take_stdout)
                                          : read_to_end(out, run.output.stdout_bytes);
    auto read_err = piped_err ? read_to_end(err, errors) : nothing();
    if (command.stdin_bytes) {
      // Writing and reading must overlap. A child that echoes a large input fills its output pipe
      // before it has read everything, and writing first would leave both sides blocked.
      co_await (write_and_close(in, *command.stdin_bytes) && std::move(read_out) && std::move(read_err));
    } else {
      co_await (std::move(read_out) && std::move(read_err));
    }
    // A child can close its outputs and keep running, so the end of the pipes does not replace
    // this wait.
    co_await child.async_wait(asio::use_awaitable);
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (failure) {
    // The child object's destructor kills and reaps a child still running.
    if (!is_abort(failure)) co_return error_of(failure);
    run.cancelled = true;
    run.output.exit = end_and_reap(child);
    // The remainder goes where the earlier pieces went, so the caller's stream continues in order.
    if (command.take_stdout) {
      take_what_is_left(out, command.take_stdout);
    } else {
      take_what_is_left(out, run.output.stdout_bytes);
    }
    take_what_is_left(err, errors);
    run.output.stderr_lines = std::move(errors).finish();
    co_return run;
  }
  run.output.exit = exit_from_status(child.native_exit_code());
  run.output.stderr_lines = std::move(errors).finish();
  co_return run;
}

Task<Result<ChildOutput>> run_child(ChildCommand command) {
  auto running = run_child_observed(std::move(command));
  auto ran = co_await std::move(running);
  if (!ran.ok()) co_return std::move(ran).error();
  // The partial output is dropped here; callers that need it use run_child_observed.
  if (ran->cancelled) co_return Error("child process cancelled", ErrorKind::cancelled);
  co_return std::move(ran->output);
}

}  // namespace zuvo::platform
