// How a filter graph reaches FFmpeg. Linux limits one argument to 128 KiB, and a render
// of many keep ranges (a speech cleanup of an hour of talk joins a thousand) writes a
// longer graph: beyond kMaxInlineFilterGraphBytes the graph goes into a file that FFmpeg
// reads with "-filter_complex_script". Same graph, same result.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "video/workspace/temp_files.h"

namespace zuvo {

inline constexpr std::size_t kMaxInlineFilterGraphBytes = 64 * 1024;

struct FilterGraphArgs {
  // "-filter_complex" and the graph, or "-filter_complex_script" and the file's path.
  std::vector<std::string> args;
  // The private scratch folder that holds the graph's file; it must outlive the FFmpeg run.
  std::optional<TempFolder> script_folder;
};

Result<FilterGraphArgs> filter_graph_args(const std::string& graph);

// The same for a render that has a private scratch folder of its own: a long graph's file
// goes there (and lives as long as the folder), so `script_folder` stays empty.
Result<FilterGraphArgs> filter_graph_args_in(const std::string& graph, const std::filesystem::path& scratch_folder);

}  // namespace zuvo
