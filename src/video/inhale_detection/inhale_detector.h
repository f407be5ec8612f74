// Suspected inhales from speech audio without a trained model: 20 ms frames of
// loudness, zero-crossing rate and periodicity, and runs of quiet-but-noisy,
// unvoiced frames as candidate ranges. Every candidate needs listening.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "video/audio_review/detection_settings.h"
#include "video/audio_review/review_events.h"

namespace zuvo {

inline constexpr std::string_view kInhaleAlgorithm = "acoustic-inhale-candidates-v1";
inline constexpr std::string_view kInhaleDetectionWarning =
    "Experimental acoustic candidates, not a trained inhale classifier. May confuse consonants/background sounds or "
    "miss breaths. No candidates is not proof of no inhales. All candidates require listening and user review; no "
    "removals are authorized.";

// One frame of at most 320 samples.
struct InhaleFrame {
  double energy_dbfs = 0;
  double zero_crossing_rate = 0;
  // 0 to 1.
  double periodicity = 0;
};

struct InhaleAnalysis {
  std::vector<Candidate> candidates;
  double reference_dbfs = 0;
  double threshold_dbfs = 0;
  std::uint64_t frames_analyzed = 0;
};

// The frames of 16 kHz samples: 320 each, the last holding what is left.
std::vector<InhaleFrame> inhale_frames(std::span<const std::int16_t> samples);

// Pure and total: empty or silent audio gives no candidates.
InhaleAnalysis detect_inhales(std::span<const std::int16_t> samples, Sensitivity sensitivity);

}  // namespace zuvo
