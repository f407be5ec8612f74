// What this test process still has of the children it started.
#pragma once

#include <vector>

namespace zuvo::testing {

// The ids of this process's children, running or exited but not yet reaped. Empty once
// everything a call started has been killed and waited for.
std::vector<int> child_processes();

}  // namespace zuvo::testing
