#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace zuvo::platform {

Result<Fd> open_lock_file(const std::filesystem::path& path) {
  if (path_holds_nul(path)) return Error::from_errno(ENOENT);
  while (true) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return Fd(fd);
    if (errno != EINTR) return Error::from_errno(errno);
  }
}

Status try_lock_file(int fd, LockKind kind) {
  const int operation = (kind == LockKind::shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  while (::flock(fd, operation) != 0) {
    if (errno != EINTR) return Error::from_errno(errno);
  }
  return {};
}

bool is_symlink_refusal(const Error& error) { return error.os_code() == ELOOP; }

}  // namespace zuvo::platform
