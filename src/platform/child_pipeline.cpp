/*
 * Runs two children at once and carries bytes from one to the other. run_child_pipeline starts
 * them, then joins relay_stream, which feeds the source's output through the StreamRelay into the
 * sink, with a reader for each other piped stream. RelayState brings back what the relay learned,
 * which settles the remaining waits and the marks on the run. Cancellation takes its own path:
 * both children are ended first, then their pipes are emptied.
 */
#include "platform/child_pipeline.h"

#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/readable_pipe.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/writable_pipe.hpp>
#include <boost/process/v2/process.hpp>

#include "platform/child_streams.h"
#include "platform/process_spawn.h"

namespace zuvo::platform {
namespace {

namespace bp = boost::process::v2;
using namespace asio::experimental::awaitable_operators;
using namespace detail;

constexpr std::size_t kRelayReadBytes = 1 << 18;

// Lives in run_child_pipeline's frame and is filled by reference, so whatever was set before an
// exception can still be read after it.
struct RelayState {
  bool sink_closed = false;
  bool source_waited = false;
  bool source_failed = false;
};

// Source output through the relay into the sink. A sink that stops reading ends the relay
// and closes the source's output, which stops the source. Once the source's output ends,
// its exit decides the rest: a source that succeeded has the relay's ending passed on, a
// piece at a time since it may be long; a failed one stops the sink, whose work is lost.
Task<void> relay_stream(asio::readable_pipe& from, asio::writable_pipe& to, bp::process& source_child,
                        bp::process& sink_child, StreamRelay& relay, RelayState& state) {
  std::vector<char> buffer(kRelayReadBytes);
  std::string out;
  bool source_ended = false;
  while (!source_ended) {
    auto [read_error, got] =
        co_await from.async_read_some(asio::buffer(buffer), asio::as_tuple(asio::use_awaitable));
    // End of file comes as an error code and is the normal way out, after one last relay() call.
    // Any other error throws, which cancels the readers joined with this coroutine.
    if (read_error && read_error != asio::error::eof) throw boost::system::system_error(read_error);
    source_ended = read_error == asio::error::eof;
    out.clear();
    relay.relay(std::span<const char>(buffer.data(), got), out);
    auto sending = write_unless_closed(to, out);
    if (!co_await std::move(sending)) {
      state.sink_closed = true;
      break;
    }
  }
  if (source_ended) {
    // The end of the output does not prove success, so the exit status must be known before the
    // ending is sent; otherwise a crashed source would give the sink a complete-looking input.
    auto [wait_error, code] = co_await source_child.async_wait(asio::as_tuple(asio::use_awaitable));
    if (wait_error) throw boost::system::system_error(wait_error);
    state.source_waited = true;
    state.source_failed = !exit_from_status(source_child.native_exit_code()).success();
    bool more = !state.source_failed;
    while (more) {
      out.clear();
      // The piece appended by the call that answers false is still written: answers of true, true,
      // false make three writes.
      more = relay.finish(out, kRelayReadBytes);
      auto sending = write_unless_closed(to, out);
      if (!co_await std::move(sending)) {
        state.sink_closed = true;
        break;
      }
    }
  }
  boost::system::error_code ignored;
  // Closing the pipe is what tells the sink its input has ended. Without it a sink that reads to
  // the end would wait forever, and so would the join.
  to.close(ignored);
  if (state.sink_closed) from.close(ignored);
  if (state.source_failed) sink_child.terminate(ignored);
}

}  // namespace

Task<Result<PipelineRun>> run_child_pipeline(ChildCommand source, ChildCommand sink, StreamRelay& relay) {
  auto executor = co_await asio::this_coro::executor;
  // Overrides whatever the caller set on the two joined streams: the source must have a piped
  // output and the sink an input pipe that stays open for the relay.
  source.discard_stdout = false;
  source.output_file.reset();
  sink.stdin_bytes.reset();
  sink.stdin_streamed = true;
  sink.output_file.reset();

  // Both names are resolved before anything starts, so a missing program leaves no child to clean
  // up.
  auto source_program = find_program(source.program);
  if (!source_program.ok()) co_return std::move(source_program).error();
  auto sink_program = find_program(sink.program);
  if (!sink_program.ok()) co_return std::move(sink_program).error();
  // The sink first: a source with nobody to take its output would only block.
  auto sink_spawned = spawn_child(*sink_program, sink);
  if (!sink_spawned.ok()) co_return std::move(sink_spawned).error();
  bp::process sink_child(executor, sink_spawned->pid);
  asio::writable_pipe sink_in(executor);
  asio::readable_pipe sink_out(executor), sink_err(executor);
  sink_in.assign(sink_spawned->stdin_write.release());
  if (sink_spawned->stdout_read.valid()) sink_out.assign(sink_spawned->stdout_read.release());
  if (sink_spawned->stderr_read.valid()) sink_err.assign(sink_spawned->stderr_read.release());

  auto source_spawned = spawn_child(*source_program, source);
  // Destroying the sink's process object kills and reaps it.
  if (!source_spawned.ok()) co_return std::move(source_spawned).error();
  bp::process source_child(executor, source_spawned->pid);
  asio::readable_pipe source_out(executor), source_err(executor);
  source_out.assign(source_spawned->stdout_read.release());
  if (source_spawned->stderr_read.valid()) source_err.assign(source_spawned->stderr_read.release());

  PipelineRun run;
  StderrReader source_reader(std::move(source.keep_stderr_line), std::move(source.copy_stderr));
  StderrReader sink_reader(std::move(sink.keep_stderr_line), std::move(sink.copy_stderr));
  RelayState state;
  std::exception_ptr failure;
  try {
    const bool source_err_piped = source_err.is_open();
    const bool sink_out_piped = sink_out.is_open();
    const bool sink_err_piped = sink_err.is_open();
    auto relaying = relay_stream(source_out, sink_in, source_child, sink_child, relay, state);
    auto source_errors = source_err_piped ? read_to_end(source_err, source_reader) : nothing();
    auto sink_output = sink_out_piped ? read_to_end(sink_out, run.sink.output.stdout_bytes) : nothing();
    auto sink_errors = sink_err_piped ? read_to_end(sink_err, sink_reader) : nothing();
    // All of these must run together: a child blocked on a full error pipe would stop reading or
    // writing, and the relay would stall with it. The first to throw cancels the others.
    co_await (std::move(relaying) && std::move(source_errors) && std::move(sink_output) && std::move(sink_errors));
    // Only a source cut off by a closed sink gets here unwaited; relay_stream has already waited
    // for one whose output ended.
    if (!state.source_waited) co_await source_child.async_wait(asio::use_awaitable);
    co_await sink_child.async_wait(asio::use_awaitable);
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  run.sink_closed_early = state.sink_closed;
  run.sink_stopped = state.source_failed;
  if (failure) {
    if (!is_abort(failure)) co_return error_of(failure).context("could not relay between the children");
    run.source.cancelled = true;
    run.sink.cancelled = true;
    run.source.output.exit = end_and_reap(source_child);
    run.sink.output.exit = end_and_reap(sink_child);
    // Read only after both children are reaped, so neither is still writing. The source's standard
    // output is left out, since the sink that would take it is gone.
    take_what_is_left(source_err, source_reader);
    take_what_is_left(sink_out, run.sink.output.stdout_bytes);
    take_what_is_left(sink_err, sink_reader);
    run.source.output.stderr_lines = std::move(source_reader).finish();
    run.sink.output.stderr_lines = std::move(sink_reader).finish();
    co_return run;
  }
  run.source.output.exit = exit_from_status(source_child.native_exit_code());
  run.sink.output.exit = exit_from_status(sink_child.native_exit_code());
  run.source.output.stderr_lines = std::move(source_reader).finish();
  run.sink.output.stderr_lines = std::move(sink_reader).finish();
  co_return run;
}

}  // namespace zuvo::platform
