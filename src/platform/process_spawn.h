// Starting a child without fork(): a clone that shares the engine's memory until exec
// (as posix_spawn does inside) runs only async-signal-safe calls in the child, so locks
// held by other threads at that moment cannot hang it. Unlike posix_spawn it gives a
// child a parent-death signal, so no child outlives the engine unless asked to.
#pragma once

#include <sys/types.h>

#include <filesystem>

#include "base/result.h"
#include "platform/child_process.h"
#include "platform/files.h"

namespace zuvo::platform {

// The parent's ends of the child's standard streams; an end is invalid where the
// stream goes to /dev/null.
struct SpawnedChild {
  pid_t pid = -1;
  Fd stdin_write;
  Fd stdout_read;
  Fd stderr_read;
};

// Starts `executable` with `command`'s arguments, working folder and streams. The child
// gets only its three standard streams, the default disposition of every signal and
// SIGKILL when the thread that started it ends (the runtime's workers live as long as
// the engine), unless it is `detached` (then it starts a session of its own instead) or
// `outlives_parent`. Its environment is `command.environment` when given.
// A failed exec is this call's error; a path holding a NUL byte is not found and an
// argument holding one is refused, rather than cut short.
Result<SpawnedChild> spawn_child(const std::filesystem::path& executable, const ChildCommand& command);

}  // namespace zuvo::platform
