/*
 * Carries bytes between this process and a child's pipes, and turns the child's end or a caught
 * exception into plain values. Two loops do the reading: a coroutine that suspends between pieces,
 * and a plain loop on the raw descriptor that stops once nothing is ready. The public overloads
 * differ only in where a piece goes. Pipe errors leave the coroutines as exceptions, which
 * is_abort and error_of sort afterwards.
 */
#include "platform/child_streams.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/multiple_exceptions.hpp>
#include <boost/asio/write.hpp>

namespace zuvo::platform::detail {

namespace {

// Hands each piece read to `take`, until the end.
template <class Take>
Task<void> read_pieces(asio::readable_pipe& pipe, Take take) {
  std::vector<char> buffer(65536);
  while (true) {
    auto [ec, got] = co_await pipe.async_read_some(asio::buffer(buffer), asio::as_tuple(asio::use_awaitable));
    // The piece is handed on before `ec` is looked at, so bytes that come with an error are kept.
    // At the end of the pipe `take` is therefore called with an empty piece.
    take(std::string_view(buffer.data(), got));
    if (ec == asio::error::eof) break;
    if (ec) throw boost::system::system_error(ec);
  }
}

template <class Take>
void take_left_pieces(asio::readable_pipe& pipe, Take take) {
  if (!pipe.is_open()) return;
  const int fd = pipe.native_handle();
  const int flags = ::fcntl(fd, F_GETFL);
  // While another process holds the write end, a read from an empty pipe would block this thread.
  // If the flag cannot be set, nothing is read at all.
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return;
  std::vector<char> buffer(65536);
  while (true) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got > 0) {
      take(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // the end, nothing more yet, or a failure: all the same here
    }
  }
}

}  // namespace

// The lambda moves into the coroutine's frame, but the pipe and the sink it captured stay
// references, so both must live until the task ends.
Task<void> read_to_end(asio::readable_pipe& pipe, std::string& out) {
  return read_pieces(pipe, [&out](std::string_view piece) { out.append(piece); });
}

Task<void> read_to_end(asio::readable_pipe& pipe, StderrReader& out) {
  return read_pieces(pipe, [&out](std::string_view piece) { out.take(piece); });
}

Task<void> read_to_end(asio::readable_pipe& pipe, const PipePieces& take) {
  return read_pieces(pipe, [&take](std::string_view piece) { take(piece); });
}

Task<bool> write_unless_closed(asio::writable_pipe& pipe, const std::string& bytes) {
  // With nothing to write the pipe is not touched, so the answer is true even if the child has
  // closed its end.
  if (bytes.empty()) co_return true;
  auto [ec, wrote] = co_await asio::async_write(pipe, asio::buffer(bytes), asio::as_tuple(asio::use_awaitable));
  if (ec == asio::error::broken_pipe) co_return false;
  if (ec) throw boost::system::system_error(ec);
  co_return true;
}

void take_what_is_left(asio::readable_pipe& pipe, std::string& out) {
  take_left_pieces(pipe, [&out](std::string_view piece) { out.append(piece); });
}

void take_what_is_left(asio::readable_pipe& pipe, StderrReader& out) {
  take_left_pieces(pipe, [&out](std::string_view piece) { out.take(piece); });
}

void take_what_is_left(asio::readable_pipe& pipe, const PipePieces& take) {
  take_left_pieces(pipe, [&take](std::string_view piece) { take(piece); });
}

Task<void> nothing() { co_return; }

// Rethrowing is how the type behind the pointer is found, so `failure` must not be null. Of
// several exceptions only the first decides.
bool is_abort(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const asio::multiple_exceptions& several) {
    return is_abort(several.first_exception());
  } catch (const boost::system::system_error& error) {
    return error.code() == asio::error::operation_aborted;
  } catch (...) {
    return false;
  }
}

// Takes the raw wait status, not an exit code: on Linux 0x0300 gives code 3, and 9 gives signal 9.
// A status that is neither an exit nor a death by signal leaves the defaults.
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

ChildExit end_and_reap(boost::process::v2::process& child) {
  boost::system::error_code ec;
  if (child.running(ec)) {
    child.terminate(ec);
    // SIGKILL only starts the end; the wait collects the status that native_exit_code gives below.
    child.wait(ec);
  }
  const ChildExit exit = exit_from_status(child.native_exit_code());
  // Reaped: its id may belong to another process from now on, so nothing may signal it.
  child.detach();
  return exit;
}


// The order of the handlers matters: the first two types derive from std::exception, so the last
// handler would catch them too if it came first.
Error error_of(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const asio::multiple_exceptions& several) {
    return error_of(several.first_exception());
  } catch (const boost::system::system_error& error) {
    return Error::from_error_code(std::error_code(error.code().value(), std::system_category()));
  } catch (const std::exception& error) {
    return Error(error.what());
  }
}

}  // namespace zuvo::platform::detail
