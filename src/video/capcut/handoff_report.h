// What the CapCut export reads of a caption report: the two videos, the resolved layers and
// the sizes and durations that bind them. Other members of the report are ignored.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.h"
#include "base/result.h"
#include "captions/bottom_gradient.h"
#include "captions/caption_layer.h"
#include "video/args/caption_canvas.h"

namespace zuvo {

struct HandoffReport {
  // The clean video, the caption render's input; workspace-relative.
  std::string input_path;
  // The styled reference, the caption render's output; workspace-relative.
  std::string output_path;
  std::string creative_prompt;
  std::vector<CaptionLayer> layers;
  std::optional<BottomGradient> bottom_gradient;
  std::optional<CaptionCanvas> canvas;
  // Of the styled reference.
  U32 width;
  U32 height;
  double input_duration_seconds = 0;
  double output_duration_seconds = 0;
  // Absent: 1.
  std::optional<double> playback_speed;

  static constexpr std::string_view record_name = "HandoffReport";
  static constexpr auto fields() {
    return std::tuple{
        field("input_path", &HandoffReport::input_path, ""),
        field("output_path", &HandoffReport::output_path, ""),
        field("creative_prompt", &HandoffReport::creative_prompt, ""),
        field("layers", &HandoffReport::layers, ""),
        field("bottom_gradient", &HandoffReport::bottom_gradient, ""),
        field("canvas", &HandoffReport::canvas, ""),
        field("width", &HandoffReport::width, ""),
        field("height", &HandoffReport::height, ""),
        field("input_duration_seconds", &HandoffReport::input_duration_seconds, ""),
        field("output_duration_seconds", &HandoffReport::output_duration_seconds, ""),
        field("playback_speed", &HandoffReport::playback_speed, ""),
    };
  }
};

// The report at an already resolved path: over 32 MiB "JSON exceeds 32 MiB; refusing an
// unbounded load" (by its metadata and again while reading, so a report that grows in
// between is never loaded whole); any fault of text or form "invalid Zuvo JSON document"
// over the reader's message with its line and column.
Result<HandoffReport> read_handoff_report(const std::filesystem::path& path);

}  // namespace zuvo
