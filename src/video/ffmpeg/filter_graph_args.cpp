/*
 * Chooses between passing a graph inline and writing it to a file, by its size in bytes. Both
 * entry points share the writing step and differ only in whose folder takes the file. A failure to
 * create or write it is returned with context instead of arguments.
 */
#include "video/ffmpeg/filter_graph_args.h"

#include <cstdint>

#include "platform/files.h"

namespace zuvo {
namespace {

// The name is fixed, so two long graphs given the same folder aim at the same path.
constexpr std::string_view kScriptName = "filter_graph.txt";
constexpr std::uint32_t kScriptMode = 0600;

Result<std::vector<std::string>> script_args_in(const std::string& graph, const std::filesystem::path& folder) {
  const auto script = folder / kScriptName;
  auto file = platform::create_exclusive(script, kScriptMode);
  if (!file.ok()) return std::move(file).error().context("cannot write the filter graph file");
  if (auto written = platform::write_all(file->get(), graph); !written.ok()) {
    return std::move(written).error().context("cannot write the filter graph file");
  }
  return std::vector<std::string>{"-filter_complex_script", script.string()};
}

}  // namespace

Result<FilterGraphArgs> filter_graph_args(const std::string& graph) {
  FilterGraphArgs out;
  if (graph.size() <= kMaxInlineFilterGraphBytes) {
    out.args = {"-filter_complex", graph};
    return out;
  }
  // The folder moves into the result so that it stays with the arguments naming a file inside it.
  out.script_folder = ZUVO_TRY(create_scratch_dir());
  out.args = ZUVO_TRY(script_args_in(graph, out.script_folder->path()));
  return out;
}

Result<FilterGraphArgs> filter_graph_args_in(const std::string& graph, const std::filesystem::path& scratch_folder) {
  FilterGraphArgs out;
  if (graph.size() <= kMaxInlineFilterGraphBytes) {
    out.args = {"-filter_complex", graph};
  } else {
    out.args = ZUVO_TRY(script_args_in(graph, scratch_folder));
  }
  return out;
}

}  // namespace zuvo
