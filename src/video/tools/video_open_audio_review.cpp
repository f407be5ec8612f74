/*
 * Starts the browser review of audio events. The handler finds the path of the running executable,
 * wraps it in a ReviewChildLauncher and hands that to open_review_page with the context and
 * arguments. The outcome of that task is returned as it stands, so success and failure need no
 * mapping here.
 */
#include "video/tools/video_open_audio_review.h"

#include "platform/executable_path.h"
#include "video/review_handoff/review_opening.h"

namespace zuvo {
namespace {

constexpr std::string_view kOpenAudioReviewDescription =
    "Start browser review only after contextual audio triage of EVERY event: supply triage event_id, disposition, "
    "independent acoustic_evidence and rationale explaining prompt relevance/context/remaining question. Pending "
    "detector hits are NOT human uncertainty. Exclude not_target, retain, duplicate and resolved from presentation, "
    "without cutting audio. Present only needs_human_review or explicit user_requested_review. No candidates: report "
    "counts, do not open. trigger=uncertain_cleanup requires verbatim relevant cleanup request, unresolved event_ids "
    "and uncertainty; explicit_manual requires actual user inspection request. 'Ask me about any you doubt' means "
    "filtered uncertain_cleanup, not all-candidate manual review. Voiced uh/ah requires filler analysis, not just "
    "breath noise detection. Never open for captions-only or keep policies. For missed sounds first propose measured "
    "source-clock candidates. Show review_url, then video_wait_audio_review. Does not render or open browser itself; "
    "preparation bounded to 30 seconds.";

// The review child is the running engine program itself.
Task<OperationOutcome> video_open_audio_review(SharedContext context, OpenArgs args) {
  // Looked up before the review is opened: if the path cannot be found, the coroutine ends with
  // that error and no review is started.
  const auto program = ZUVO_CO_TRY(platform::current_executable_path());
  // Context and arguments are both moved away, so neither may be used after this line. The task
  // receives the shared context itself, not a reference to the engine context behind it.
  auto opening = open_review_page(std::move(context), std::move(args), ReviewChildLauncher{program});
  co_return co_await std::move(opening);
}

}  // namespace

ToolRegistration video_open_audio_review_tool() {
  return make_tool<OpenArgs>("video_open_audio_review", kOpenAudioReviewDescription, kWritingHints,
                             video_open_audio_review);
}

}  // namespace zuvo
