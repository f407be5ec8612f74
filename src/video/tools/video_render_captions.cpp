/*
 * Offers the caption render as a tool. The handler awaits render_captions and then shapes the
 * result by the level of detail the caller asked for.
 */
#include "video/tools/video_render_captions.h"

#include "video/args/render_captions_args.h"
#include "video/caption_render/caption_tool_result.h"
#include "video/caption_render/render_captions.h"
#include "video/engine/engine_context.h"

namespace zuvo {
namespace {

Task<OperationOutcome> video_render_captions(SharedContext context, RenderCaptionsArgs args) {
  // The render takes the arguments; the answer's form is read first.
  const CaptionResponseDetail detail = args.response_detail;
  auto rendering = render_captions(*context, std::move(args));
  auto rendered = co_await std::move(rendering);
  if (!rendered.ok()) co_return std::move(rendered).error();
  // The detail level affects the answer alone: it is applied after the render has succeeded, and a
  // failed render returns its error whatever the level.
  co_return OrderedJson(caption_tool_result_value(*rendered, detail));
}

}  // namespace

ToolRegistration video_render_captions_tool() {
  return make_tool<RenderCaptionsArgs>("video_render_captions", kRenderCaptionsDescription, kWritingHints,
                                       video_render_captions);
}

}  // namespace zuvo
