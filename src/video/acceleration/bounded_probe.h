// The short, unmeasured FFmpeg runs that ask whether VideoToolbox works (decode and
// encode probes), each bounded in time and killed when abandoned.
#pragma once

#include <chrono>
#include <optional>

#include "base/async.h"
#include "base/result.h"
#include "platform/child_process.h"

namespace zuvo {

// Start, wait and collection of output together; a hanging decoder must not hold a render.
inline constexpr std::chrono::milliseconds kHardwareProbeTimeout{15000};

// The probe's output; none when the bound passed first (the child is then killed and
// reaped). An error when the child cannot be started or waited for. Not measured in the
// performance report.
Task<Result<std::optional<platform::ChildOutput>>> run_bounded_probe(platform::ChildCommand command,
                                                                      std::chrono::milliseconds timeout);

}  // namespace zuvo
