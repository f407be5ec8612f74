#include "platform/child_reaping.h"

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

namespace zuvo::platform {
namespace {

// True once the child is reaped or is not ours to reap.
bool reaped_now(pid_t pid) {
  while (true) {
    const pid_t got = ::waitpid(pid, nullptr, WNOHANG);
    if (got == pid) return true;
    if (got == 0) return false;
    if (errno != EINTR) return true;  // ECHILD: reaped elsewhere, nothing to wait for
  }
}

}  // namespace

void kill_child(pid_t pid) {
  if (pid > 0) ::kill(pid, SIGKILL);
}

Task<void> reap_child(pid_t pid) {
  if (pid <= 0 || reaped_now(pid)) co_return;
  auto executor = co_await asio::this_coro::executor;
  // A process descriptor turns readable when the process ends.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    asio::posix::stream_descriptor ended(executor, pidfd);
    auto [ec] = co_await ended.async_wait(asio::posix::stream_descriptor::wait_read,
                                          asio::as_tuple(asio::use_awaitable));
    if (!ec) {
      reaped_now(pid);
      co_return;
    }
  }
  // Kernels without process descriptors: look again now and then.
  asio::steady_timer timer(executor);
  while (!reaped_now(pid)) {
    timer.expires_after(std::chrono::milliseconds(50));
    auto [ec] = co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    if (ec) co_return;
  }
}

}  // namespace zuvo::platform
