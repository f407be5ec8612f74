// Starting a child without fork(): posix_spawn runs nothing of ours in the child,
// so locks held by other threads at that moment cannot hang it.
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
// gets only its three standard streams; a failed exec is this call's error.
Result<SpawnedChild> spawn_child(const std::filesystem::path& executable, const ChildCommand& command);

}  // namespace zuvo::platform
