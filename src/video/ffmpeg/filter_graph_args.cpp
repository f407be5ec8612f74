#include "video/ffmpeg/filter_graph_args.h"

#include <cstdint>

#include "platform/files.h"

namespace zuvo {
namespace {

constexpr std::string_view kScriptName = "filter_graph.txt";
constexpr std::uint32_t kScriptMode = 0600;

}  // namespace

Result<FilterGraphArgs> filter_graph_args(const std::string& graph) {
  FilterGraphArgs out;
  if (graph.size() <= kMaxInlineFilterGraphBytes) {
    out.args = {"-filter_complex", graph};
    return out;
  }
  out.script_folder = ZUVO_TRY(create_scratch_dir());
  const auto script = out.script_folder->path() / kScriptName;
  auto file = platform::create_exclusive(script, kScriptMode);
  if (!file.ok()) return std::move(file).error().context("cannot write the filter graph file");
  if (auto written = platform::write_all(file->get(), graph); !written.ok()) {
    return std::move(written).error().context("cannot write the filter graph file");
  }
  out.args = {"-filter_complex_script", script.string()};
  return out;
}

}  // namespace zuvo
