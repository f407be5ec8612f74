#include "platform/child_process.h"

#include <string.h>
#include <sys/wait.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/readable_pipe.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/writable_pipe.hpp>
#include <boost/asio/write.hpp>
#include <boost/process/v2/environment.hpp>
#include <boost/process/v2/process.hpp>

#include "platform/process_spawn.h"

namespace zuvo::platform {
namespace {

namespace bp = boost::process::v2;
using namespace asio::experimental::awaitable_operators;

Task<std::string> read_to_end(asio::readable_pipe& pipe) {
  std::string out;
  std::vector<char> buffer(65536);
  while (true) {
    auto [ec, got] = co_await pipe.async_read_some(asio::buffer(buffer), asio::as_tuple(asio::use_awaitable));
    out.append(buffer.data(), got);
    if (ec == asio::error::eof) break;
    if (ec) throw boost::system::system_error(ec);
  }
  co_return out;
}

Task<void> write_and_close(asio::writable_pipe& pipe, const std::string& bytes) {
  auto [ec, wrote] = co_await asio::async_write(pipe, asio::buffer(bytes), asio::as_tuple(asio::use_awaitable));
  // A child that stops reading early is not a failure of ours.
  if (ec && ec != asio::error::broken_pipe) throw boost::system::system_error(ec);
  boost::system::error_code ignored;
  pipe.close(ignored);
}

Task<std::string> nothing() { co_return std::string(); }

ChildExit exit_from_status(int status) {
  ChildExit out;
  if (WIFEXITED(status)) {
    out.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    out.signal = WTERMSIG(status);
    out.core_dumped = WCOREDUMP(status);
  }
  return out;
}

}  // namespace

std::string signal_name(int signal) {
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
  if (program.native().find('/') != std::string::npos) return program;
  auto found = bp::environment::find_executable(program.native());
  if (found.empty()) return Error::from_errno(ENOENT);
  return std::filesystem::path(found.native());
}

Task<Result<ChildOutput>> run_child(ChildCommand command) {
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

  ChildOutput output;
  try {
    auto read_out = command.discard_stdout ? nothing() : read_to_end(out);
    auto read_err = command.discard_stderr ? nothing() : read_to_end(err);
    if (command.stdin_bytes) {
      auto [stdout_bytes, stderr_bytes] =
          co_await (write_and_close(in, *command.stdin_bytes) && std::move(read_out) && std::move(read_err));
      output.stdout_bytes = std::move(stdout_bytes);
      output.stderr_bytes = std::move(stderr_bytes);
    } else {
      auto [stdout_bytes, stderr_bytes] = co_await (std::move(read_out) && std::move(read_err));
      output.stdout_bytes = std::move(stdout_bytes);
      output.stderr_bytes = std::move(stderr_bytes);
    }
    co_await child.async_wait(asio::use_awaitable);
  } catch (const boost::system::system_error& failure) {
    // The child object's destructor kills and reaps a child still running.
    if (failure.code() == asio::error::operation_aborted) {
      co_return Error("child process cancelled", ErrorKind::cancelled);
    }
    co_return Error::from_error_code(std::error_code(failure.code().value(), std::system_category()));
  }
  output.exit = exit_from_status(child.native_exit_code());
  co_return output;
}

}  // namespace zuvo::platform
