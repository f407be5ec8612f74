// How both programs end: status 0, or "Error: " and the error chain on standard
// error and status 1.
#pragma once

#include "base/result.h"

namespace zuvo {

// Writes the report of a failed outcome and gives the exit status.
int report_exit(const Status& outcome);

}  // namespace zuvo
