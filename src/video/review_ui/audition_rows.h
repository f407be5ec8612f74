// What the review child prepares for the review server: one audition row per
// presentation row (its sample held in memory), the source's overview waveform
// and the set of rows whose Remove box starts ticked.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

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
  // The whole sample file. Shared, so rows that reuse one sample and the response threads
  // that stream it hold one buffer.
  std::shared_ptr<const std::string> sample_bytes = std::make_shared<const std::string>();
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
