#include "video/caption_render/render_captions.h"

#include "video/engine_context.h"

namespace zuvo {
namespace {

Task<Result<CaptionRenderReport>> render_captions_owned(EngineContext context, RenderCaptionsArgs request) {
  (void)context;
  (void)request;
  co_return Error("caption rendering is not built yet");
}

}  // namespace

Task<Result<CaptionRenderReport>> render_captions(const EngineContext& context, RenderCaptionsArgs request) {
  return render_captions_owned(context, std::move(request));
}

}  // namespace zuvo
