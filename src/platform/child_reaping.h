// Ending and reaping a child known only by its process id, for the one child no task
// owns to its end (the review child): nothing here kills it when a frame goes away.
#pragma once

#include <sys/types.h>

#include "base/async.h"

namespace zuvo::platform {

// SIGKILL to a child not reaped yet; a child that has ended already is no failure.
void kill_child(pid_t pid);

// Waits without blocking a worker until the child has ended, then reaps it; its status
// is of no interest. Gives up quietly when the child is not ours (already reaped).
Task<void> reap_child(pid_t pid);

}  // namespace zuvo::platform
