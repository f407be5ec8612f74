// What the review child prepares for the review server: one audition row per
// presentation row (its sample file held open), the source's overview waveform
// and the set of rows whose Remove box starts ticked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "video/args/time_range.h"
#include "video/audio_review/removal_intents.h"

namespace zuvo {

struct AuditionRow {
  // Copied from the presentation row.
  std::string id;
  std::string event_id;
  std::string label;
  // As written in the row: the saved intent names the sample by this text.
  std::string sample_path;
  std::string note;
  double source_start_seconds = 0;
  // The sample's context length.
  double duration_seconds = 0;
  // Seconds from the sample's start.
  std::optional<double> locator_seconds;
  // The range last saved for this row, on the source clock; replaced by each accepted save.
  std::optional<SelectedRange> saved_selection;
  // The review event's candidate, on the source clock: the handles start here without a saved range.
  ClipRange candidate_range;
  // The sample file, opened and checked when the review was prepared and read again by
  // every answer, so a review's memory does not grow with its samples. Shared by the rows
  // that reuse one sample and the response threads that stream it. None: an empty sample.
  std::shared_ptr<const platform::Fd> sample_file;
  // Its size when it was opened: the length every answer declares.
  std::uint64_t sample_size_bytes = 0;
  // "audio/wav", "audio/mp4" or "audio/mpeg".
  std::string mime_type;
  // At most 240 values in [0, 1]: the sample's waveform.
  std::vector<float> peaks;
};

struct OverviewWaveform {
  // At most 2000 values in [0, 1].
  std::vector<float> peaks;
  double duration_seconds = 0;
};

// Row positions (from 0) whose removal is ticked, in ascending order.
using SelectedRowSet = std::set<std::size_t>;

}  // namespace zuvo
