// What a render whose FFmpeg exited 0 makes of its output's failed probe: one rule for every
// render that writes through a reservation.
#pragma once

#include <functional>

#include "base/error.h"
#include "platform/child_process.h"
#include "video/artifact_reservation.h"

namespace zuvo {

// The error of the call, given the failure of the probe of `output`'s partial file after
// `ran` exited 0:
// - the run failed in its own words (failed_in_own_words): `render_failure()`, the partial
//   file removed;
// - the probe was cancelled: the cancellation, the partial file removed, since nothing is
//   published unchecked;
// - any other failure (FFprobe could not start, its answer did not read): the probe's own
//   error, the output, which may well be good, kept for diagnosis.
Error output_probe_failure(ArtifactReservation& output, const platform::ChildOutput& ran, Error probe_failure,
                           const std::function<Error()>& render_failure);

}  // namespace zuvo
