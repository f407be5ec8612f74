/*
 * Joins two clips through `render_transition` and registers that operation as a tool. An error
 * goes back as it came; a success is a record, so it is serialised with `write_record`.
 */
#include "video/tools/video_render_transition.h"

#include "video/engine/engine_context.h"
#include "video/transition/transition_render.h"

namespace zuvo {
namespace {

constexpr std::string_view kRenderTransitionDescription =
    "Join explicit ranges from two local videos using a hard cut, handled audio crossfade, dissolve, dip-to-black, "
    "wipe, or slide. Normalizes the second clip to the first clip's dimensions and frame rate, preserves both "
    "sources, and refuses to overwrite artifacts.";

Task<OperationOutcome> video_render_transition(SharedContext context, RenderTransitionArgs args) {
  // The `context` parameter lives in this coroutine's frame, so the handle behind `*context`
  // outlasts the suspended render.
  auto rendering = render_transition(*context, std::move(args));
  auto rendered = co_await std::move(rendering);
  if (!rendered.ok()) co_return std::move(rendered).error();
  co_return write_record(rendered.value());
}

}  // namespace

ToolRegistration video_render_transition_tool() {
  return make_tool<RenderTransitionArgs>("video_render_transition", kRenderTransitionDescription, kWritingHints,
                                         video_render_transition);
}

}  // namespace zuvo
