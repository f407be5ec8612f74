// The local sound review "local-audio-review-v3": tagging for breath, cough and throat
// clear, the filler passes and, in automatic mode, proven filler cuts, merged into short
// review regions; then the review document, the presentation file and the analysis
// report. Nothing here removes audio from the source.
#pragma once

#include <string>
#include <string_view>

#include "base/async.h"
#include "base/json.h"
#include "base/result.h"
#include "video/audio_review/detection_settings.h"
#include "video/audio_tagging/tag_sound_windows.h"

namespace zuvo {

struct EngineContext;

inline constexpr std::string_view kSoundAnalysisAlgorithm = "local-audio-review-v3";
inline constexpr double kMaxSoundAnalysisSeconds = 300;

struct SoundAnalysisRequest {
  std::string input_path;
  SoundPolicy policy;
  // The report's name; every other file of the analysis derives from its stem.
  std::string output_name;
  bool automatic = false;
};

// The result object (also the report's `result`). The report is written last, so a failed
// analysis leaves its name free. `checks` pins the tagging bundle; only tests change it.
// Copies its arguments into the task: make it, then await it.
Task<Result<Json>> analyze_sound_review(const EngineContext& context, SoundAnalysisRequest request,
                                        TaggingChecks checks = {});

}  // namespace zuvo
