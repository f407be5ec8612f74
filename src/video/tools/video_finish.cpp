/*
 * Offers the combined caption render, inspection and contact sheet as a single tool call. All of
 * the work happens inside finish_video; the handler awaits it and maps its result to ordered JSON
 * or an error, so a failure ends the call with no JSON facts beside it.
 */
#include "video/tools/video_finish.h"

#include "video/args/finish_args.h"
#include "video/engine/engine_context.h"
#include "video/finish/finish_video.h"

namespace zuvo {
namespace {

constexpr std::string_view kFinishDescription =
    "Finish an edit in ONE call instead of separate caption render, inspect, frame and playback steps: renders the "
    "caption request (same arguments as video_render_captions, including playback_speed and placement), inspects "
    "the output, writes one labelled contact sheet of every caption plus both ends, and optionally makes the MP4 "
    "delivery copy from a lossless MOV master. Returns compact facts and export_arguments. Review the contact sheet "
    "once, then call video_export_artifact with export_arguments. Does not export or claim visual approval.";

Task<OperationOutcome> video_finish(SharedContext context, FinishArgs args) {
  // args is passed without a move and stays in this coroutine's frame until the awaited work ends.
  auto finishing = finish_video(*context, args);
  auto finished = co_await std::move(finishing);
  if (!finished.ok()) co_return std::move(finished).error();
  co_return OrderedJson(std::move(finished).value());
}

}  // namespace

ToolRegistration video_finish_tool() {
  return make_tool<FinishArgs>("video_finish", kFinishDescription, kWritingHints, video_finish);
}

}  // namespace zuvo
