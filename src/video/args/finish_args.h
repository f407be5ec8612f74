// Arguments of `video_finish`: a whole caption request and what the finishing adds around it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.h"
#include "video/args/render_captions_args.h"

namespace zuvo {

// The reader tests no value of its own: times and names are the operation's checks.
struct FinishArgs {
  RenderCaptionsArgs captions;
  // Names the export beside it, nothing more.
  std::string source_path;
  // On the output's clock; absent: sampled from the captions.
  std::optional<std::vector<double>> review_timestamps_seconds;
  std::optional<std::string> delivery_mp4_name;
  std::optional<std::string> export_output_name;
  std::optional<std::string> export_destination_directory;

  static constexpr std::string_view record_name = "FinishArgs";
  static constexpr auto fields() {
    return std::tuple{
        field("captions", &FinishArgs::captions, "Full caption render request, exactly as for video_render_captions."),
        field("source_path", &FinishArgs::source_path,
              "Original source video, used only to name the export beside it."),
        field("review_timestamps_seconds", &FinishArgs::review_timestamps_seconds,
              "Output-clock review times. Omit to sample each caption's midpoint plus the\n"
              "first and last half second.")
            .schema_default(),
        field("delivery_mp4_name", &FinishArgs::delivery_mp4_name,
              "When the caption output is a lossless MOV master, name the MP4 delivery copy\n"
              "(video packets copied, audio encoded once). Omit to deliver the render as-is.")
            .schema_default(),
        field("export_output_name", &FinishArgs::export_output_name,
              "Optional export filename/directory, passed through to export_arguments.")
            .schema_default(),
        field("export_destination_directory", &FinishArgs::export_destination_directory, "").schema_default(),
    };
  }
};

}  // namespace zuvo
