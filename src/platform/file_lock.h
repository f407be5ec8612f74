// Advisory whole-file locks between processes (flock), and the open that
// lock files need.
#pragma once

#include <filesystem>

#include "base/async.h"
#include "base/result.h"
#include "platform/files.h"

namespace zuvo::platform {

enum class LockKind { shared, exclusive };

// Opens for reading and writing, creating the file (0666 under the umask)
// when missing and never truncating it. A symbolic link at the path is not
// followed: the open fails with ELOOP. Not inherited by child programs.
Result<Fd> open_lock_file(const std::filesystem::path& path);
// The same open without creating the file: a missing lock file is not_found.
Result<Fd> open_existing_lock_file(const std::filesystem::path& path);

// Takes the lock without waiting; a conflicting holder gives `would_block`.
// Closing the descriptor releases it.
Status try_lock_file(int fd, LockKind kind);

// Takes the lock, waiting while another holder has it: the non-blocking attempt is
// retried on a timer of 1 ms growing to 5 ms, so no worker thread ever blocks and a
// cancelled task lets go at once. For locks whose contenders hold them only for an
// instant. Errors other than `would_block` end the wait.
Task<Status> lock_file_waiting(int fd, LockKind kind);

bool is_symlink_refusal(const Error& error);

}  // namespace zuvo::platform
