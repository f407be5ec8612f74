// What a saved review decides for a cut besides its keep ranges: which removals are the
// listener's exact selections, and how the joins of a cut behind a cleaned baseline meet.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.h"
#include "base/result.h"
#include "video/args/time_range.h"
#include "video/audio_review/review_document.h"

namespace zuvo {

struct EngineContext;

// Two range ends are the same when they differ by less than this.
inline constexpr double kSameBoundarySeconds = 0.000001;

inline constexpr std::string_view kInvalidBaselineTreatment = "invalid baseline audio treatment";

// Both ends within kSameBoundarySeconds.
bool same_clip_range(const ClipRange& a, const ClipRange& b);

// The range equals the selection of an intent marked for removal that follows the selection rule.
bool equals_valid_user_selection(const ClipRange& range, const Review& review);

// The removal ranges that equal no valid user selection, in order: the automatic ranges.
std::vector<ClipRange> check_selection_range(const std::vector<ClipRange>& removal_ranges, const Review& review);

// The cleanup report behind a baseline, as far as a review cut relies on it.
struct BaselineReport {
  std::string input_path;
  std::string output_path;
  double crossfade_seconds = 0;

  static constexpr std::string_view record_name = "BaselineReport";
  static constexpr auto fields() {
    return std::tuple{field("input_path", &BaselineReport::input_path, ""),
                      field("output_path", &BaselineReport::output_path, ""),
                      field("crossfade_seconds", &BaselineReport::crossfade_seconds, "")};
  }
};

// The report named by the baseline's `report_path`: only a file inside the canonical
// artifacts folder ("baseline report outside artifacts"); system and reader errors pass up.
Result<BaselineReport> read_baseline_report(const EngineContext& context, const BaselineSource& baseline);

// The report belongs to this baseline and its review, with a crossfade in (0, 0.2] (or exactly
// 0 for a baseline of one kept range); else kInvalidBaselineTreatment.
Status check_baseline_report(const BaselineReport& report, const Review& review);

// One crossfade per join of `render_ranges`: the baseline's own where the join is one of the
// baseline's joins, else `fade_ms` / 1000. Refuses `fade_ms` outside 1..200.
Result<std::vector<double>> baseline_join_crossfades(const std::vector<ClipRange>& render_ranges,
                                                     const BaselineSource& baseline, double baseline_crossfade,
                                                     std::uint16_t fade_ms);

}  // namespace zuvo
