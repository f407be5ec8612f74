// Arguments of `video_extract_frames`: review stills at explicit times, optionally with a contact sheet.
#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.h"

namespace zuvo {

struct ExtractFramesArgs {
  std::string input_path;
  // The limit depends on another field: 20 times fit with contact_sheet true but exceed the 12
  // allowed without it. No check is attached to this field, so reading the record does not by
  // itself enforce the limit.
  std::vector<double> timestamps_seconds;
  std::string output_prefix;
  // An absent key leaves this false through schema_default(), so a request that omits it falls
  // under the limit of 12.
  bool contact_sheet = false;

  static constexpr std::string_view record_name = "ExtractFramesArgs";
  static constexpr auto fields() {
    return std::tuple{
        field("input_path", &ExtractFramesArgs::input_path, "Workspace-relative path to an existing video file."),
        field("timestamps_seconds", &ExtractFramesArgs::timestamps_seconds,
              "Up to 12 timestamps in seconds (36 with contact_sheet). Every timestamp must fall inside the video "
              "duration."),
        field("output_prefix", &ExtractFramesArgs::output_prefix,
              "Safe filename prefix for JPEG artifacts. Letters, numbers, dash, and underscore only."),
        field("contact_sheet", &ExtractFramesArgs::contact_sheet,
              "Also write one labelled contact sheet. Review that single image; open the\n"
              "full-size frames only for fine text/legibility checks.")
            .schema_default()};
  }
};

}  // namespace zuvo
