// The short stretch of a source's speech samples around one automatic range that the
// combined cleanup validation transcribes on its own: 6 s beyond each side of the range,
// widened by up to 6 s more to end in the middle of a quiet tenth of a second.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/result.h"
#include "video/args/time_range.h"

namespace zuvo {

struct LocalContext {
  // Sample indices into the source's 16 kHz samples, the end excluded.
  std::size_t start_sample = 0;
  std::size_t end_sample = 0;
  // start_sample / 16000.
  double offset_seconds = 0;
  // The range minus the offset.
  ClipRange relative;
};

// Quiet: the mean of (sample / 32768)^2 over 1600 samples below 0.0001.
bool quiet_speech_window(std::span<const std::int16_t> window);

// [s, e) on the source clock. Refuses with "invalid local context" a context that would end
// beyond the samples or hold none.
Result<LocalContext> local_context(std::span<const std::int16_t> samples, const ClipRange& range);

}  // namespace zuvo
