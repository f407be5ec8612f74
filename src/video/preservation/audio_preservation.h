// The proof that an edit kept the speech: every word the output's transcript lost is
// looked up in 16 kHz samples of the source and the output, and, where the mode allows,
// so is every kept range. The evidence goes to "{stem}-audio-preservation.json".
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/async.h"
#include "base/json.h"
#include "base/result.h"
#include "video/args/time_range.h"
#include "video/preservation/pcm_window_comparison.h"
#include "video/transcript/transcript_word.h"

namespace zuvo {

struct EngineContext;

inline constexpr std::string_view kPreservationMethod =
    "16 kHz PCM sample comparison, bounded 50 ms alignment; validated automatic cuts or exact human selections "
    "additionally allow whole retained interiors with 20ms seam exclusion; not an assertion of filler identity";

struct PreservationRequest {
  // Workspace-relative, as the caller names them; written into the evidence as given.
  std::string source_path;
  std::string output_path;
  std::vector<TranscriptWord> source_words;
  std::vector<TranscriptWord> output_words;
  // On the source's clock, in order.
  std::vector<ClipRange> kept_ranges;
  std::string stem;
  PreservationMode mode = PreservationMode::words_only;
};

struct PreservationOutcome {
  // The evidence file as workspace_display_path shows it.
  std::string evidence_path;
  bool passed = false;
};

// The evidence rows and the outcome of one validation over samples already read: what
// the evidence file holds except the paths and hashes.
struct PreservationEvidence {
  Json rows = Json::array();
  bool passed = false;
  // Null when the kept-range fallback did not run or gave no list.
  Json retained_timeline = nullptr;
};

PreservationEvidence preservation_evidence(std::span<const std::int16_t> source, std::span<const std::int16_t> output,
                                           const PreservationRequest& request);

// Every row is an object whose "proof" is an object whose "passed" is true; an empty list passes.
bool all_evidence_rows_passed(std::span<const Json> rows);

// The 16 kHz speech samples of a resolved media file, through the speech audio cache.
// Make the task, then await it.
Task<Result<std::vector<std::int16_t>>> read_speech_samples(EngineContext context, std::filesystem::path file);

// Make the task, then await it; it copies the context and the request.
Task<Result<PreservationOutcome>> validate_audio_preservation(const EngineContext& context,
                                                              PreservationRequest request);

}  // namespace zuvo
