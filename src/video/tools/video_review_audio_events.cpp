/*
 * Puts the review of audio events behind one tool that serves several actions. The coroutine does
 * not branch on the action: it hands the whole `ReviewArgs` to `review_audio_events`, awaits it,
 * and passes on either the error or the resulting JSON.
 */
#include "video/tools/video_review_audio_events.h"

#include "video/audio_review/review_audio_events.h"
#include "video/engine/engine_context.h"

namespace zuvo {
namespace {

// This text carries the protocol the calling model follows: open_analysis gives evidence,
// agent_decide takes the choices, and only the returned open_arguments go on to
// video_open_audio_review. An action or field renamed in the code has to be renamed here too, as
// nothing in this coroutine compares the two.
constexpr std::string_view kDescription =
    "Cleanup: request.action=cleanup with baseline (CleanupSpeechArgs, lossless MOV) and policy "
    "{user_request,language:en,review_sounds:requested subset of breath,cough,throat_clear,filler}. Validates "
    "baseline before residual analysis. IMPORTANT: action=open_analysis with report_path returns an evidence "
    "package, NOT a browser. Current Codex/Claude frontier model must investigate every candidate using contextual "
    "audio where available, transcripts and acoustic boundaries. Then action=agent_decide with review_path, model, "
    "user_request, choices[{id,decision:remove/keep/pending,range:exact source-clock bounds for removal or "
    "null,rationale,evidence_paths}]. Pending means host investigation still cannot resolve it, not merely detector "
    "uncertainty. Only returned unresolved open_arguments go to video_open_audio_review. Resolved judgments return "
    "final_cut_arguments; render from ORIGINAL input with review_path and retain speech QA. Never claim model "
    "judgments are human approvals or invent hearing/boundaries. No separate model API required. Explicit manual "
    "review remains available. No recall guarantee or complete gigaprompt final from detection alone.";

Task<OperationOutcome> video_review_audio_events(SharedContext context, ReviewArgs args) {
  auto reviewing = review_audio_events(*context, std::move(args));
  auto reviewed = co_await std::move(reviewing);
  if (!reviewed.ok()) co_return std::move(reviewed).error();
  co_return OrderedJson(std::move(reviewed).value());
}

}  // namespace

ToolRegistration video_review_audio_events_tool() {
  return make_tool<ReviewArgs>("video_review_audio_events", kDescription, kWritingHints, video_review_audio_events);
}

}  // namespace zuvo
