// The pieces every child run shares: reading a child's output to its end, taking what a
// killed child left in its pipe, telling a cancellation from a failure, and reaping.
#pragma once

#include <exception>
#include <string>

#include <boost/asio/readable_pipe.hpp>
#include <boost/asio/writable_pipe.hpp>
#include <boost/process/v2/process.hpp>

#include "base/async.h"
#include "platform/child_process.h"
#include "platform/child_stderr.h"

namespace zuvo::platform::detail {

// Appends as bytes arrive, so a cancelled read keeps what came before it. `out` must
// outlive the read.
Task<void> read_to_end(asio::readable_pipe& pipe, std::string& out);
Task<void> read_to_end(asio::readable_pipe& pipe, StderrReader& out);
Task<void> read_to_end(asio::readable_pipe& pipe, const PipePieces& take);

// Writes all of `bytes`; false when the child stopped reading first, which is not a
// failure of ours.
Task<bool> write_unless_closed(asio::writable_pipe& pipe, const std::string& bytes);

// Takes what a dead child left in its pipe without waiting: a grandchild may still hold
// the other end open.
void take_what_is_left(asio::readable_pipe& pipe, std::string& out);
void take_what_is_left(asio::readable_pipe& pipe, StderrReader& out);
void take_what_is_left(asio::readable_pipe& pipe, const PipePieces& take);

Task<void> nothing();

// Whether the waits ended on the awaiting task's cancellation. Asio's `&&` gives two
// aborted waits as one multiple_exceptions.
bool is_abort(const std::exception_ptr& failure);

ChildExit exit_from_status(int status);

// Kills the child unless it has ended, reaps it and gives its exit as seen.
ChildExit end_and_reap(boost::process::v2::process& child);

// A failure that is not a cancellation, as this layer's error.
Error error_of(const std::exception_ptr& failure);

}  // namespace zuvo::platform::detail
