/*
 * Opens lock files and takes flock locks on them. The caller opens first, keeps the Fd, and passes
 * its number to one of the lock calls; the waiting one is a loop around the non-blocking one, with
 * a timer between attempts.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

namespace zuvo::platform {

Result<Fd> open_lock_file(const std::filesystem::path& path) {
  if (path_holds_nul(path)) return Error::from_errno(ENOENT);
  while (true) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return Fd(fd);
    if (errno != EINTR) return Error::from_errno(errno);
  }
}

Result<Fd> open_existing_lock_file(const std::filesystem::path& path) {
  if (path_holds_nul(path)) return Error::from_errno(ENOENT);
  while (true) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return Fd(fd);
    if (errno != EINTR) return Error::from_errno(errno);
  }
}

Status try_lock_file(int fd, LockKind kind) {
  const int operation = (kind == LockKind::shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  // A signal may interrupt the call, which says nothing about the lock, so it is tried again.
  while (::flock(fd, operation) != 0) {
    if (errno != EINTR) return Error::from_errno(errno);
  }
  return {};
}

Task<Status> lock_file_waiting(int fd, LockKind kind) {
  asio::steady_timer retry(co_await asio::this_coro::executor);
  auto pause = std::chrono::milliseconds(1);
  while (true) {
    auto locked = try_lock_file(fd, kind);
    // Only a conflicting holder is worth another attempt; success and every other error go back at
    // once.
    if (locked.ok() || locked.error().kind() != ErrorKind::would_block) co_return locked;
    retry.expires_after(pause);
    co_await retry.async_wait(asio::use_awaitable);
    // The pauses run 1, 2, 4, 5, 5 ms and so on.
    pause = std::min(pause * 2, std::chrono::milliseconds(5));
  }
}

bool is_symlink_refusal(const Error& error) { return error.os_code() == ELOOP; }

}  // namespace zuvo::platform
