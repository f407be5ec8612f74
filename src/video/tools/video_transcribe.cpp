/*
 * Copies the tool's arguments into a `TranscriptionRequest`, runs the local Whisper transcription
 * on it and returns the transcript as a record, or the error unchanged.
 */
#include "video/tools/video_transcribe.h"

#include "video/args/transcribe_args.h"
#include "video/engine/engine_context.h"
#include "video/transcript/whisper_transcription.h"

namespace zuvo {
namespace {

constexpr std::string_view kTranscribeDescription =
    "Transcribe one local video or audio file with local whisper.cpp and write word-timestamped JSON under the "
    "artifact directory. M4A contexts avoid unnecessary video encoding. Timestamps are local to the input file, "
    "not automatically mapped to its source video. Never changes the source.";

Task<OperationOutcome> video_transcribe(SharedContext context, TranscribeArgs args) {
  TranscriptionRequest request;
  request.input_path = std::move(args.input_path);
  // Only an absent language takes the default; one that was given goes on without a check here.
  request.language = args.language.value_or(std::string(kDefaultTranscriptionLanguage));
  request.output_name = std::move(args.output_name);
  request.word_alignment = args.word_alignment;
  request.profile = args.profile;
  // `request` stays in this coroutine's frame until the await below has ended, so it is still
  // valid if the task refers to it.
  auto transcription = transcribe_with_whisper(*context, request);
  auto transcript = co_await std::move(transcription);
  if (!transcript.ok()) co_return std::move(transcript).error();
  co_return write_record(transcript.value());
}

}  // namespace

ToolRegistration video_transcribe_tool() {
  return make_tool<TranscribeArgs>("video_transcribe", kTranscribeDescription, kWritingHints, video_transcribe);
}

}  // namespace zuvo
