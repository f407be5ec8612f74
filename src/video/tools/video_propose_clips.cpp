/*
 * Proposes short clips from a transcript and answers with the plan as ordered JSON. The choice of
 * clips is made in propose_clips; the handler awaits it and passes on its error or its plan.
 */
#include "video/tools/video_propose_clips.h"

#include "video/args/clip_args.h"
#include "video/clips/clip_proposal.h"
#include "video/engine/engine_context.h"

namespace zuvo {
namespace {

constexpr std::string_view kProposeClipsDescription =
    "Propose short clips from an existing transcript using sentence/gap boundaries and optional topic keywords. "
    "Saves a plan with exact retained ranges and transcript excerpts; does NOT render. These are heuristic "
    "suggestions, not semantic quality guarantees. Review for standalone meaning and ask the user to approve IDs "
    "before video_render_clip_plan.";

Task<OperationOutcome> video_propose_clips(SharedContext context, ProposeClipsArgs args) {
  // The arguments are handed over whole, so nothing may be read from args below. The engine
  // context is passed by dereference and is kept alive by this frame's own handle.
  auto proposing = propose_clips(*context, std::move(args));
  auto plan = co_await std::move(proposing);
  if (!plan.ok()) co_return std::move(plan).error();
  co_return OrderedJson(std::move(plan).value());
}

}  // namespace

ToolRegistration video_propose_clips_tool() {
  return make_tool<ProposeClipsArgs>("video_propose_clips", kProposeClipsDescription, kWritingHints,
                                     video_propose_clips);
}

}  // namespace zuvo
