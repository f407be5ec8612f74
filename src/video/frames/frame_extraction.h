// Review frames: JPEG stills of a video at explicit times, one FFmpeg run per frame, and
// optionally one labelled contact sheet of them all.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/async.h"
#include "base/record.h"
#include "base/result.h"
#include "video/acceleration/acceleration_report.h"

namespace zuvo {

struct EngineContext;

inline constexpr std::size_t kMaxFramesWithoutSheet = 12;
inline constexpr std::size_t kMaxFramesWithSheet = 36;

struct FrameExtraction {
  // One report per extracted frame, each with the input's decode choice.
  std::vector<AccelerationReport> acceleration;
  // As the caller passed it.
  std::string input_path;
  // Display paths of the JPEG files, in request order.
  std::vector<std::string> artifact_paths;
  std::optional<std::string> contact_sheet_path;

  static constexpr std::string_view record_name = "FrameExtraction";
  static constexpr auto fields() {
    return std::tuple{field("acceleration", &FrameExtraction::acceleration, ""),
                      field("input_path", &FrameExtraction::input_path, ""),
                      field("artifact_paths", &FrameExtraction::artifact_paths, ""),
                      field("contact_sheet_path", &FrameExtraction::contact_sheet_path, "").omitted_when_absent()};
  }
};

// Checks the prefix, the count (1..12, or 1..36 with a sheet) and every time against the
// video before anything is written; then one decode probe and one measured FFmpeg run per
// frame. A failure at frame n leaves frames 1..n-1 and removes frame n's file. The tiles
// of the sheet live in a private scratch folder that goes with the call.
// Copies its arguments into the task it returns.
Task<Result<FrameExtraction>> extract_frames(const EngineContext& context, std::string input_path,
                                             std::vector<double> timestamps_seconds, std::string output_prefix,
                                             bool contact_sheet);

// The shortest decimal form, with "NaN" and "inf" as such, for messages about times.
std::string timestamp_text(double seconds);

// 1..12 frames, or 1..36 with a sheet: "timestamps_seconds must contain between 1 and N values".
Status check_frame_count(std::size_t count, bool contact_sheet);
// Each time finite and within [0, duration): "timestamp T is outside video duration 0..D".
Status check_frame_times(const std::vector<double>& timestamps_seconds, double media_duration_seconds);

}  // namespace zuvo
