// Arguments of the three workspace tools.
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "base/record.h"

namespace zuvo {

// Three independent argument records: one for paging through media files, one naming a single
// input video and one for exporting a rendered artifact. Each fields() table ties JSON keys to
// members and help text. Optional members are those a caller may leave out; their defaults appear
// only in the help text, so the code using a record has to supply them.
struct ListMediaArgs {
  std::optional<std::string> directory;
  // Pages through the results together with offset: by the documented defaults a first call covers
  // results 0 to 24, and offset 25 continues from there. The 1 to 100 range is not enforced by the
  // record.
  std::optional<Usize> limit;
  std::optional<Usize> offset;

  static constexpr std::string_view record_name = "ListMediaArgs";
  static constexpr auto fields() {
    return std::tuple{
        field("directory", &ListMediaArgs::directory,
              "Workspace-relative directory to inspect. Defaults to the workspace root."),
        field("limit", &ListMediaArgs::limit, "Maximum number of files to return, from 1 to 100. Defaults to 25."),
        field("offset", &ListMediaArgs::offset, "Zero-based result offset. Defaults to 0.")};
  }
};

struct InputPathArgs {
  std::string input_path;

  static constexpr std::string_view record_name = "InputPathArgs";
  static constexpr auto fields() {
    return std::tuple{
        field("input_path", &InputPathArgs::input_path, "Workspace-relative path to an existing video file.")};
  }
};

struct ExportArtifactArgs {
  std::string artifact_path;
  std::string source_path;
  // When absent, the name comes from the source, as the field text describes: clip-a-roll becomes
  // clip-b-roll, and clip becomes clip-edited.
  std::optional<std::string> output_name;
  std::optional<std::string> destination_directory;

  static constexpr std::string_view record_name = "ExportArtifactArgs";
  static constexpr auto fields() {
    return std::tuple{
        field("artifact_path", &ExportArtifactArgs::artifact_path,
              "Workspace-relative path to an existing rendered video under .marlet/artifacts."),
        field("source_path", &ExportArtifactArgs::source_path,
              "Workspace-relative source video whose directory and name drive the export defaults."),
        field("output_name", &ExportArtifactArgs::output_name,
              "Optional safe output filename. Defaults to replacing a trailing -a-roll with -b-roll, otherwise "
              "appending -edited."),
        field("destination_directory", &ExportArtifactArgs::destination_directory,
              "Optional workspace-relative destination directory. Defaults to the source video's directory.")};
  }
};

}  // namespace zuvo
