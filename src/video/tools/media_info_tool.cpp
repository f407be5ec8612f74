// The video_inspect tool: one file's media facts through FFprobe.
#include "video/engine/engine_context.h"
#include "video/media/media_probe.h"
#include "video/tools/workspace_tools.h"

namespace zuvo {
namespace {

constexpr std::string_view kInspectDescription =
    "Inspect one local video with FFprobe and return concise duration, stream, codec, resolution, frame-rate, and "
    "size metadata. Read-only.";

// Awaits the probe and turns its result into the tool's outcome: an error passes through as it
// came, a success is written out as a record. The context is taken by value, so the coroutine's
// frame holds it while the probe is pending.
Task<OperationOutcome> video_inspect(SharedContext context, InputPathArgs args) {
  auto info = co_await probe_media(*context, args.input_path);
  if (!info.ok()) co_return std::move(info).error();
  co_return write_record(info.value());
}

}  // namespace

ToolRegistration video_inspect_tool() {
  return make_tool<InputPathArgs>("video_inspect", kInspectDescription, kReadOnlyHints, video_inspect);
}

}  // namespace zuvo
