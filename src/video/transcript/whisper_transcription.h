// The engine's one road from a media file to a saved transcript document: the
// request's checks, the speech audio, a whisper-cli run, its JSON to timed
// words, the acceleration evidence, and the new artifact.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/async.h"
#include "base/json.h"
#include "base/result.h"
#include "video/transcript/transcript.h"
#include "video/transcription_profile.h"

namespace zuvo {

struct EngineContext;

inline constexpr std::string_view kWhisperOutputBase = "whisper-transcript";
inline constexpr std::string_view kAlignmentEvidenceSuffix = "-alignment-failure.json";

struct TranscriptionRequest {
  // Workspace-relative, as the caller gave it.
  std::string input_path;
  // A Whisper language code; "auto" lets whisper-cli detect it.
  std::string language;
  // The new artifact's file name, ending in ".json".
  std::string output_name;
  bool word_alignment = false;
  TranscriptionProfile profile = TranscriptionProfile::standard;
};

// Gives the document it saved. Copies what it uses into the task, so the
// arguments may go before it is awaited.
Task<Result<TranscriptResult>> transcribe_with_whisper(const EngineContext& context,
                                                       const TranscriptionRequest& request);

// The standard profile, for transcripts of the engine's own (cuts, cleanup, captions).
Task<Result<TranscriptResult>> transcribe_standard(const EngineContext& context, std::string_view input_path,
                                                   std::string_view language, std::string_view output_name,
                                                   bool word_alignment);
// The same call for callers that await it from inside another transcription's
// chain; every coroutine here is already its own allocated task.
inline Task<Result<TranscriptResult>> transcribe_standard_async(const EngineContext& context,
                                                                std::string_view input_path,
                                                                std::string_view language,
                                                                std::string_view output_name, bool word_alignment) {
  return transcribe_standard(context, input_path, language, output_name, word_alignment);
}

// The resolved input: a regular file with an audio or video extension.
Result<std::filesystem::path> check_transcription_input(const std::filesystem::path& workspace_root,
                                                        std::string_view input_path);

// The configured model: set, and a regular file.
Result<std::filesystem::path> check_whisper_model(const EngineContext& context);

// whisper-cli's DTW preset for the model file ("ggml-base.en.bin" gives "base.en").
Result<std::string> dtw_preset_for_model(const std::filesystem::path& model);

// Passes a timing method through; turns a failed DTW verification into the final
// error after saving whisper's JSON as `output_name` + "-alignment-failure.json".
Result<TimingMethod> write_alignment_evidence(Result<TimingMethod> outcome, const EngineContext& context,
                                              std::string_view output_name, const Json& whisper);

}  // namespace zuvo
