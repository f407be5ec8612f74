/*
 * Makes a browser-friendly MP4 copy of a video through prepare_playback. The handler awaits the
 * copy and answers with its facts as ordered JSON, or with the error.
 */
#include "video/engine/engine_context.h"
#include "video/playback/playback_args.h"
#include "video/playback/prepare_playback.h"
#include "video/tools/prepare_playback_tool.h"

namespace zuvo {
namespace {

constexpr std::string_view kPreparePlaybackDescription =
    "Create a browser-friendly MP4 from H264 video with AAC or lossless audio. Copies video packets without "
    "re-encoding; copies AAC or encodes lossless audio once to AAC. Keeps the master unchanged. Use for browser "
    "previews; never feed this delivery into further audio edits. Does not establish editorial quality.";

Task<OperationOutcome> video_prepare_playback(SharedContext context, playback::Args args) {
  // Just the input path and output name are passed on. args stays in this coroutine's frame, so
  // both remain valid for the whole await.
  auto copied = co_await prepare_playback(*context, args.input_path, args.output_name);
  if (!copied.ok()) co_return std::move(copied).error();
  co_return OrderedJson(copied.value());
}

}  // namespace

ToolRegistration video_prepare_playback_tool() {
  return make_tool<playback::Args>("video_prepare_playback", kPreparePlaybackDescription,
                                   kWritingHints, video_prepare_playback);
}

}  // namespace zuvo
