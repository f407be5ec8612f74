// What a listener saved on the review page: per row, whether the sound goes and
// the exact range marked with the page's handles; and, for a residual review made
// on a cleaned baseline, the link back to the recording that baseline came from.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.h"
#include "video/args/time_range.h"

namespace zuvo {

// The record accepts any numbers; `validate_review_selection` applies the validity rule.
struct SelectedRange {
  double start_seconds = 0;
  double end_seconds = 0;
  // The row's sample length, inside which the range was chosen.
  double context_duration_seconds = 0;

  static constexpr std::string_view record_name = "SelectedRange";
  static constexpr bool closed = true;
  static constexpr bool sequence_form = true;
  static constexpr auto fields() {
    return std::tuple{field("start_seconds", &SelectedRange::start_seconds, ""),
                      field("end_seconds", &SelectedRange::end_seconds, ""),
                      field("context_duration_seconds", &SelectedRange::context_duration_seconds, "")};
  }
};

inline constexpr std::string_view kNeedsBoundaryValidation = "needs_boundary_validation";

struct RemovalIntent {
  // The presentation row's id.
  std::string id;
  std::string event_id;
  std::string label;
  bool remove = false;
  std::string boundary_status;
  std::string sample_path;
  double sample_source_start_seconds = 0;
  // Seconds from the sample's start.
  std::optional<double> locator_seconds;
  std::optional<SelectedRange> selection;

  static constexpr std::string_view record_name = "RemovalIntent";
  static constexpr bool sequence_form = true;
  static constexpr auto fields() {
    return std::tuple{field("id", &RemovalIntent::id, ""),
                      field("event_id", &RemovalIntent::event_id, ""),
                      field("label", &RemovalIntent::label, ""),
                      field("remove", &RemovalIntent::remove, ""),
                      field("boundary_status", &RemovalIntent::boundary_status, ""),
                      field("sample_path", &RemovalIntent::sample_path, ""),
                      field("sample_source_start_seconds", &RemovalIntent::sample_source_start_seconds, ""),
                      field("locator_seconds", &RemovalIntent::locator_seconds, ""),
                      field("selection", &RemovalIntent::selection, "")};
  }
};

// A residual review is bound to the cleaned baseline; this names the original recording.
struct BaselineSource {
  std::string input_path;
  // The original's SHA-256 when the baseline was made.
  std::string source_sha256;
  // The original's ranges the baseline kept, in order; the baseline's clock runs through them.
  std::vector<ClipRange> kept_ranges;
  // The baseline's cleanup report.
  std::string report_path;

  static constexpr std::string_view record_name = "BaselineSource";
  static constexpr bool sequence_form = true;
  static constexpr auto fields() {
    return std::tuple{field("input_path", &BaselineSource::input_path, ""),
                      field("source_sha256", &BaselineSource::source_sha256, ""),
                      field("kept_ranges", &BaselineSource::kept_ranges, ""),
                      field("report_path", &BaselineSource::report_path, "")};
  }
};

// The review summary's `baseline_source`: null, or the object with keys in byte order.
Json baseline_source_to_value(const std::optional<BaselineSource>& baseline);

}  // namespace zuvo
