/*
 * Registers the tool through which a host reports its progress on a submitted revision, and hands
 * each report to acknowledge_host_report, whose error or JSON value becomes the tool's outcome.
 */
#include "video/tools/video_acknowledge_audio_review.h"

#include "video/engine/engine_context.h"
#include "video/review_handoff/review_progress.h"

namespace zuvo {
namespace {

// The order of states given here is guidance for the caller; the handler below does not check it
// and forwards each report as it arrives.
constexpr std::string_view kAcknowledgeAudioReviewDescription =
    "Acknowledge the exact submitted revision with received after reading video_wait_audio_review. Report "
    "validating, needs_review (non-terminal boundary uncertainty), validating again to resume, rendering, then ready "
    "only after validation. failed is terminal execution failure. Use video_prepare_playback for browser-ready AAC "
    "output before reporting ready. Updates browser; does not render, approve boundaries or wake a stopped host.";

// The report is moved into the task, so it must not be read here after that call.
Task<OperationOutcome> video_acknowledge_audio_review(SharedContext context, ProgressArgs report) {
  auto acknowledging = acknowledge_host_report(*context, std::move(report));
  auto acknowledged = co_await std::move(acknowledging);
  if (!acknowledged.ok()) co_return std::move(acknowledged).error();
  co_return OrderedJson(std::move(acknowledged).value());
}

}  // namespace

ToolRegistration video_acknowledge_audio_review_tool() {
  return make_tool<ProgressArgs>("video_acknowledge_audio_review", kAcknowledgeAudioReviewDescription,
                                 kProgressHints, video_acknowledge_audio_review);
}

}  // namespace zuvo
