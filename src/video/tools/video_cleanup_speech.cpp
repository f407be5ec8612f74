/*
 * Registers the speech-cleanup tool and runs one cleanup per call, returning either the error as
 * it came or the finished report as text.
 */
#include "video/tools/video_cleanup_speech.h"

#include "video/args/cleanup_speech_args.h"
#include "video/cleanup_workflow/cleanup_report.h"
#include "video/cleanup_workflow/cleanup_speech.h"
#include "video/engine/engine_context.h"

namespace zuvo {
namespace {

constexpr std::string_view kCleanupSpeechDescription =
    "Analyze A-roll into timestamped filler, non-speech-vocalization, interrupted-retake, and long-silence events. "
    "Codex resolves the user's natural-language edit_prompt into an explicit typed policy; Zuvo removes only enabled "
    "event classes, retains natural breathing room, and renders joins with a 2-4-frame crossfade. Writes a new MP4 "
    "or MOV, transcript JSON, and auditable detection/edit report without modifying the source.";

// The arguments are moved into the cleanup task, so nothing after that call may read them. The
// context is only lent by reference, and this frame keeps its own handle to it until the awaited
// work ends.
Task<OperationOutcome> video_cleanup_speech(SharedContext context, CleanupSpeechArgs args) {
  auto cleaning = cleanup_speech(*context, std::move(args), false);
  auto cleaned = co_await std::move(cleaning);
  if (!cleaned.ok()) co_return std::move(cleaned).error();
  // The same writer as the report file, so the first text equals the file.
  co_return write_cleanup_report(*cleaned);
}

}  // namespace

// Registered with the writing hints rather than the read-only ones, since a call creates new
// files, as the description tells the client.
ToolRegistration video_cleanup_speech_tool() {
  return make_tool<CleanupSpeechArgs>("video_cleanup_speech", kCleanupSpeechDescription, kWritingHints,
                                      video_cleanup_speech);
}

}  // namespace zuvo
