/*
 * Registers the transcript-correction tool, a thin layer that passes the arguments to
 * correct_transcript and returns its error or its JSON value unchanged.
 */
#include "video/tools/video_correct_transcript.h"

#include "video/args/transcript_tool_args.h"
#include "video/engine/engine_context.h"
#include "video/transcript/transcript_correction.h"

namespace zuvo {
namespace {

constexpr std::string_view kCorrectTranscriptDescription =
    "Correct transcript words by stable ID and expected original text, preserving IDs and timestamps. Saves a new "
    "transcript and correction audit; never changes source audio or the original transcript. Use the returned "
    "transcript_path in caption layers.";

// The correction runs to its end without suspending. The body is a coroutine only through
// co_return, which gives it the task type that tool handlers have.
Task<OperationOutcome> video_correct_transcript(SharedContext context, CorrectTranscriptArgs args) {
  auto corrected = correct_transcript(*context, args);
  if (!corrected.ok()) co_return std::move(corrected).error();
  co_return OrderedJson(std::move(corrected).value());
}

}  // namespace

ToolRegistration video_correct_transcript_tool() {
  return make_tool<CorrectTranscriptArgs>("video_correct_transcript", kCorrectTranscriptDescription, kWritingHints,
                                          video_correct_transcript);
}

}  // namespace zuvo
