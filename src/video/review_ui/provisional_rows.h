// PROVISIONAL until the server's header lands: the prepared rows as the pages read them.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/result.h"
#include "video/args/time_range.h"
#include "video/audio_review/removal_intents.h"

namespace zuvo {

struct AuditionRow {
  std::string id;
  std::string event_id;
  std::string label;
  std::string sample_path;
  std::string note;
  double source_start_seconds = 0;
  double duration_seconds = 0;
  std::optional<double> locator_seconds;
  std::optional<SelectedRange> saved_selection;
  ClipRange candidate;
  std::string sample_bytes;
  std::vector<float> peaks;
  std::string mime_type;
};

struct OverviewWaveform {
  std::vector<float> peaks;
  double duration_seconds = 0;
};

Result<std::string> new_form_token();

}  // namespace zuvo
