/*
 * Holds the table of tools the engine offers and answers which of them can be called.
 * build_tool_registry fills a new registry on each call; EngineServer builds one to list the tools
 * and others to route a call. Lookups and listings both leave out disabled names, so a tool that
 * is hidden from the list cannot be reached by name either.
 */
#include "video/engine/tool_registry.h"

#include "video/engine/engine_context.h"
#include "video/tools/guidance_tool.h"
#include "video/tools/mix_audio_tool.h"
#include "video/tools/prepare_playback_tool.h"
#include "video/tools/silence_tools.h"
#include "video/tools/video_acknowledge_audio_review.h"
#include "video/tools/video_cleanup_speech.h"
#include "video/tools/video_correct_transcript.h"
#include "video/tools/video_export_capcut.h"
#include "video/tools/video_export_subtitles.h"
#include "video/tools/video_extract_frames.h"
#include "video/tools/video_finish.h"
#include "video/tools/video_open_audio_review.h"
#include "video/tools/video_propose_clips.h"
#include "video/tools/video_render_broll.h"
#include "video/tools/video_render_captions.h"
#include "video/tools/video_render_clip_plan.h"
#include "video/tools/video_render_cut.h"
#include "video/tools/video_render_transition.h"
#include "video/tools/video_review_audio_events.h"
#include "video/tools/video_save_caption_style.h"
#include "video/tools/video_transcribe.h"
#include "video/tools/video_wait_audio_review.h"
#include "video/tools/workspace_tools.h"

namespace zuvo {

void ToolRegistry::add(ToolRegistration registration) {
  // Copied out first, since the registration that holds the name is moved in the same call below.
  std::string name = registration.name;
  // Adding a name a second time replaces the earlier registration instead of failing.
  tools_.insert_or_assign(std::move(name), std::move(registration));
}

bool ToolRegistry::has_route(const std::string& name) const {
  return tools_.contains(name) && !disabled_.contains(name);
}

// Gives null for an unknown or disabled name, which call_tool answers with "tool not found". The
// pointer refers into this registry, so the registry must outlive its use.
const ToolRegistration* ToolRegistry::find(const std::string& name) const {
  if (!has_route(name)) return nullptr;
  // Cannot throw, because has_route has just confirmed the key.
  return &tools_.at(name);
}

// The pointers are borrowed from the registry, as with find. EngineServer sorts them by name
// before it writes the listing.
std::vector<const ToolRegistration*> ToolRegistry::listed() const {
  std::vector<const ToolRegistration*> out;
  for (const auto& [name, registration] : tools_) {
    if (!disabled_.contains(name)) out.push_back(&registration);
  }
  return out;
}

// Lets an operation's outcome be turned into a tool result against the context's own performance
// report, the same report that call_tool passes for its internal errors.
Json run_operation_result(const EngineContext& context, const OperationOutcome& outcome) {
  return tool_result(*context.performance, outcome);
}

ToolRegistry build_tool_registry() {
  ToolRegistry registry;
  // Registry order; tools whose subsystems have not landed are not registered.
  registry.add(video_get_editing_guidance_tool());
  registry.add(video_export_capcut_tool());
  registry.add(video_save_caption_style_tool());
  registry.add(video_correct_transcript_tool());
  registry.add(video_export_subtitles_tool());
  registry.add(video_propose_clips_tool());
  registry.add(video_render_clip_plan_tool());
  registry.add(video_list_media_tool());
  registry.add(video_inspect_tool());
  registry.add(video_export_artifact_tool());
  registry.add(video_detect_silence_tool());
  registry.add(video_transcribe_tool());
  registry.add(video_render_captions_tool());
  registry.add(video_finish_tool());
  registry.add(video_mix_audio_tool());
  registry.add(video_extract_frames_tool());
  registry.add(video_render_cut_tool());
  registry.add(video_render_transition_tool());
  registry.add(video_render_broll_tool());
  registry.add(video_review_audio_events_tool());
  registry.add(video_open_audio_review_tool());
  registry.add(video_wait_audio_review_tool());
  registry.add(video_acknowledge_audio_review_tool());
  registry.add(video_prepare_playback_tool());
  registry.add(video_remove_silence_tool());
  registry.add(video_cleanup_speech_tool());
  return registry;
}

}  // namespace zuvo
