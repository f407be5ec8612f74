/*
 * Picks the error for a failed output probe and settles whether the partial file is removed or
 * kept.
 */
#include "video/output_probe_failure.h"

#include "video/timed_child.h"

namespace zuvo {

Error output_probe_failure(ArtifactReservation& output, const platform::ChildOutput& ran, Error probe_failure,
                           const std::function<Error()>& render_failure) {
  // Asked first, so a failed run outranks a cancelled probe.
  if (failed_in_own_words(ran, probe_failure)) {
    output.remove_created();
    return render_failure();
  }
  if (probe_failure.kind() == ErrorKind::cancelled) {
    output.remove_created();
    return probe_failure;
  }
  return output.retain_for_diagnosis(std::move(probe_failure));
}

}  // namespace zuvo
