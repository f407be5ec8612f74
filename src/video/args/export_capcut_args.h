// Arguments of `video_export_capcut`: a caption report, one of its layers and the package's name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/record.h"

namespace zuvo {

// Closed: a key it does not define is refused, so a misspelt destination never packages elsewhere.
struct ExportCapcutArgs {
  std::string caption_report_path;
  // Compared byte for byte with the layers' names.
  std::string caption_layer_name;
  // The package folder's name.
  std::string output_name;
  // Absent or null: the folder of the report's input video.
  std::optional<std::string> destination_directory;

  static constexpr std::string_view record_name = "ExportCapcutArgs";
  static constexpr bool closed = true;
  static constexpr auto fields() {
    return std::tuple{
        field("caption_report_path", &ExportCapcutArgs::caption_report_path,
              "Existing video_render_captions report; binds input, reference and resolved styles/timing."),
        field("caption_layer_name", &ExportCapcutArgs::caption_layer_name,
              "Exact unique name of the non-typing caption layer to export as editable SRT."),
        field("output_name", &ExportCapcutArgs::output_name,
              "New folder name: 1..80 ASCII letters, digits, hyphens or underscores."),
        field("destination_directory", &ExportCapcutArgs::destination_directory,
              "Workspace-relative existing directory. Defaults to the report input video's directory."),
    };
  }
};

}  // namespace zuvo
