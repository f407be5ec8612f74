/*
 * Offers the rendering of chosen clips from a saved plan as a tool. The handler passes the request
 * to render_clip_plan, awaits the report and returns it as ordered JSON, or returns the error.
 */
#include "video/tools/video_render_clip_plan.h"

#include "video/args/clip_args.h"
#include "video/clips/clip_plan_render.h"
#include "video/engine/engine_context.h"

namespace zuvo {
namespace {

constexpr std::string_view kRenderClipPlanDescription =
    "Render only explicitly user-approved clip IDs from a saved proposal, with audio/orientation checks and a "
    "render report. Before calling, show the exact retained ranges and obtain user approval. Exports new MOV/MP4 "
    "files beside the source by default. Never overwrite source or existing outputs.";

Task<OperationOutcome> video_render_clip_plan(SharedContext context, RenderClipPlanArgs args) {
  // User approval is not checked in this handler; the request goes on as received, and args is
  // empty-handed after the move.
  auto rendering = render_clip_plan(*context, std::move(args));
  auto report = co_await std::move(rendering);
  if (!report.ok()) co_return std::move(report).error();
  co_return OrderedJson(std::move(report).value());
}

}  // namespace

ToolRegistration video_render_clip_plan_tool() {
  return make_tool<RenderClipPlanArgs>("video_render_clip_plan", kRenderClipPlanDescription, kWritingHints,
                                       video_render_clip_plan);
}

}  // namespace zuvo
