// Advisory whole-file locks between processes (flock), and the open that
// lock files need.
#pragma once

#include <filesystem>

#include "base/result.h"
#include "platform/files.h"

namespace zuvo::platform {

enum class LockKind { shared, exclusive };

// Opens for reading and writing, creating the file (0666 under the umask)
// when missing and never truncating it. A symbolic link at the path is not
// followed: the open fails with ELOOP. Not inherited by child programs.
Result<Fd> open_lock_file(const std::filesystem::path& path);

// Takes the lock without waiting; a conflicting holder gives `would_block`.
// Closing the descriptor releases it.
Status try_lock_file(int fd, LockKind kind);

bool is_symlink_refusal(const Error& error);

}  // namespace zuvo::platform
