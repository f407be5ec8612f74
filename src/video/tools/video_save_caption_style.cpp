/*
 * Registers the saving of a caption style as a tool that returns the saved JSON or the error.
 */
#include "video/tools/video_save_caption_style.h"

#include "captions/saved_caption_style.h"
#include "video/args/save_style_args.h"
#include "video/engine/engine_context.h"

namespace zuvo {
namespace {

constexpr std::string_view kSaveCaptionStyleDescription =
    "Save a reusable caption style as immutable local JSON. Prompt-specified properties can override it via "
    "layer.style when rendering with layer.style_path. No dialogue or timestamps are saved.";

Task<OperationOutcome> video_save_caption_style(SharedContext context, SaveStyleArgs args) {
  // `save_caption_style` gives its result directly rather than as a task, so this coroutine never
  // suspends here and the calling thread is busy until the call returns.
  auto saved = save_caption_style(*context, args);
  if (!saved.ok()) co_return std::move(saved).error();
  co_return OrderedJson(std::move(saved).value());
}

}  // namespace

ToolRegistration video_save_caption_style_tool() {
  return make_tool<SaveStyleArgs>("video_save_caption_style", kSaveCaptionStyleDescription, kWritingHints,
                                  video_save_caption_style);
}

}  // namespace zuvo
