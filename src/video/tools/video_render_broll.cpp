/*
 * Offers B-roll replacement over an A-roll video as a tool. render_broll does the work; the
 * handler awaits it and writes the resulting record as the answer, or returns the error.
 */
#include "video/tools/video_render_broll.h"

#include "video/broll/broll_render.h"
#include "video/engine/engine_context.h"

namespace zuvo {
namespace {

constexpr std::string_view kRenderBrollDescription =
    "Replace explicit windows of an A-roll video's picture with scaled-and-cropped B-roll while preserving the "
    "complete A-roll timeline and copying its audio unchanged. Adds short visual fades at every B-roll boundary, "
    "ignores B-roll audio, preserves both sources, and refuses to overwrite artifacts.";

Task<OperationOutcome> video_render_broll(SharedContext context, RenderBrollArgs args) {
  // args is given up here, so any argument needed for the answer would have to be copied first.
  auto rendering = render_broll(*context, std::move(args));
  auto rendered = co_await std::move(rendering);
  if (!rendered.ok()) co_return std::move(rendered).error();
  co_return write_record(rendered.value());
}

}  // namespace

ToolRegistration video_render_broll_tool() {
  return make_tool<RenderBrollArgs>("video_render_broll", kRenderBrollDescription, kWritingHints, video_render_broll);
}

}  // namespace zuvo
