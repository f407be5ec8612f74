/*
 * Checks that an edit kept the source's speech and stores the result as a JSON artifact. A request
 * goes through one coroutine, which resolves and hashes both files, reads their samples, lets
 * preservation_evidence judge them and writes what it found. The judgement has two stages:
 * non-filler source words missing from the output's transcript are looked for in its samples, and
 * if that does not settle it, the modes other than words_only compare the kept ranges. Both files
 * are hashed again after the write, so audio that changed meanwhile gives a refusal instead of an
 * outcome.
 */
#include "video/preservation/audio_preservation.h"

#include <cmath>
#include <optional>
#include <utility>

#include "base/error.h"
#include "video/engine/engine_context.h"
#include "video/inhale_detection/pcm_wav.h"
#include "video/preservation/word_survival.h"
#include "video/transcript/speech_audio.h"
#include "video/transcript/whisper_transcription.h"
#include "video/transcript/word_alignment.h"
#include "video/transcript/word_keys.h"
#include "video/workspace/artifact_reservation.h"
#include "video/workspace/file_stamp.h"
#include "video/workspace/temp_files.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

// Half a second is 8000 samples, the minimum compare_pcm_window is given for a word. The padding
// after a word therefore reaches that minimum alone, even when the padding before it is cut short
// at the source's start.
constexpr double kProofPaddingSeconds = 0.5;
// A lost word's padded window keeps this far from a cut, except at the source's start.
constexpr double kProofCutMarginSeconds = 0.1;

// The window comparison of one lost word, or none (a null proof).
std::optional<TimingCheck> lost_word_proof(std::span<const std::int16_t> source, std::span<const std::int16_t> output,
                                           const TranscriptWord& word, std::span<const ClipRange> kept_ranges) {
  const double start = word.start_seconds;
  const double end = word.end_seconds;
  // The finite tests must stand beside the comparisons, because NaN makes start >= end and start <
  // 0 false and would otherwise go through.
  if (!std::isfinite(start) || !std::isfinite(end) || start >= end || start < 0 || kept_ranges.empty()) {
    return std::nullopt;
  }
  const double padded_start = std::max(start - kProofPaddingSeconds, 0.0);
  const double padded_end = end + kProofPaddingSeconds;
  double output_position = 0;
  for (const ClipRange& range : kept_ranges) {
    const double c = range.start_seconds;
    const double d = range.end_seconds;
    const double lead = c == 0 ? 0.0 : kProofCutMarginSeconds;
    // The padded window has to lie in one kept range, as only there can the output hold the same
    // samples without a join. For a range of 10 to 20 s, a word at 10.7 to 11.0 s gives the window
    // 10.2 to 11.5 s and qualifies; a word starting at 10.5 s gives 10.0 s, below the 10.1 s
    // needed.
    if (padded_start >= c + lead && padded_end <= d - kProofCutMarginSeconds) {
      // output_position is where this range begins in the output. With kept ranges 0 to 4 s and 10
      // to 20 s, a window from 10.2 s is expected at 10.2 + 4 - 10 = 4.2 s.
      return compare_pcm_window(source, output, kWordWindowMinSamples, padded_start, padded_end,
                                padded_start + output_position - c);
    }
    output_position += d - c;
  }
  return std::nullopt;
}

// The source's non-filler words that the output's non-filler words do not match, in order.
std::vector<const TranscriptWord*> lost_words(std::span<const TranscriptWord> source,
                                              std::span<const TranscriptWord> output) {
  // candidates and source_keys grow in step, so matched[i] speaks of candidates[i]. Both refer
  // into the caller's words, which must outlive the returned pointers.
  std::vector<const TranscriptWord*> candidates;
  std::vector<std::string_view> source_keys;
  for (const TranscriptWord& word : source) {
    if (is_filler_word(word.normalized)) continue;
    candidates.push_back(&word);
    source_keys.push_back(word.normalized);
  }
  // output_views points into these strings, so the list has to stay alive until the alignment is
  // done.
  const auto output_keys = non_filler_word_keys(output);
  const std::vector<std::string_view> output_views(output_keys.begin(), output_keys.end());
  const auto matched = align_word_sequences(source_keys, output_views);
  std::vector<const TranscriptWord*> lost;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (!matched[i]) lost.push_back(candidates[i]);
  }
  return lost;
}

// The resolved paths and the hashes taken before reading, kept so that the closing hashes can be
// compared with them.
struct PreservationJob {
  std::filesystem::path source;
  std::filesystem::path output;
  std::string source_sha256;
  std::string output_sha256;
};


Task<Result<PreservationOutcome>> validate_preservation_copy(EngineContext context, PreservationRequest request) {
  PreservationJob job;
  job.source = ZUVO_CO_TRY(check_transcription_input(context.workspace_root, request.source_path));
  job.output = ZUVO_CO_TRY(check_transcription_input(context.workspace_root, request.output_path));
  // Hashing comes before the samples are read, so the second hashing also notices a change made
  // during the reading.
  job.source_sha256 = ZUVO_CO_TRY(sha256_file(job.source));
  job.output_sha256 = ZUVO_CO_TRY(sha256_file(job.output));

  auto reading_source = read_speech_samples(context, job.source);
  auto source_read = co_await std::move(reading_source);
  const auto source_samples = ZUVO_CO_TRY(std::move(source_read));
  auto reading_output = read_speech_samples(context, job.output);
  auto output_read = co_await std::move(reading_output);
  const auto output_samples = ZUVO_CO_TRY(std::move(output_read));

  PreservationEvidence evidence = preservation_evidence(source_samples, output_samples, request);
  Json file = Json::object();
  file["evidence"] = std::move(evidence.rows);
  file["input"] = request.source_path;
  file["method"] = std::string(kPreservationMethod);
  file["output"] = request.output_path;
  file["output_sha256"] = job.output_sha256;
  file["passed"] = evidence.passed;
  file["retained_timeline"] = std::move(evidence.retained_timeline);
  file["source_sha256"] = job.source_sha256;

  auto reservation = ZUVO_CO_TRY(reserve_artifact(context, request.stem + "-audio-preservation.json", "json"));
  ZUVO_CO_TRY(write_json_atomic(reservation.path(), file));
  reservation.mark_created();
  reservation.keep();
  const std::string evidence_path = workspace_display_path(context.workspace_root, reservation.path());

  // The evidence stays either way: it describes the bytes hashed first.
  if (ZUVO_CO_TRY(sha256_file(job.source)) != job.source_sha256 ||
      ZUVO_CO_TRY(sha256_file(job.output)) != job.output_sha256) {
    co_return refusal("audio changed during preservation validation");
  }
  // The moves above emptied only the two JSON members; passed is a plain bool and still holds the
  // verdict.
  co_return PreservationOutcome{evidence_path, evidence.passed};
}

}  // namespace

Task<Result<std::vector<std::int16_t>>> read_speech_samples(EngineContext context, std::filesystem::path file) {
  auto extracting = extract_speech_wav(context, file);
  auto extracted = co_await std::move(extracting);
  // The folder is held in a local so that it lives until read_pcm_wav has returned.
  const auto folder = ZUVO_CO_TRY(std::move(extracted));
  co_return read_pcm_wav(folder->path() / kSpeechWavName);
}

PreservationEvidence preservation_evidence(std::span<const std::int16_t> source, std::span<const std::int16_t> output,
                                           const PreservationRequest& request) {
  PreservationEvidence evidence;
  for (const TranscriptWord* word : lost_words(request.source_words, request.output_words)) {
    const auto proof = lost_word_proof(source, output, *word, request.kept_ranges);
    Json row = Json::object();
    row["word_id"] = word->id;
    row["word"] = word->text;
    // A word that could not be compared keeps its row with a null proof, and that counts as a
    // failure below.
    row["proof"] = proof ? timing_check_json(*proof) : Json(nullptr);
    evidence.rows.push_back(std::move(row));
  }
  const auto& rows = evidence.rows.get_ref<const Json::array_t&>();
  // When no word was lost the rows are empty and pass, without any samples being compared. The
  // test on source_words keeps an empty source transcript from passing in the same way.
  if (!request.source_words.empty() && all_evidence_rows_passed(rows)) {
    evidence.passed = true;
    return evidence;
  }
  if (request.mode == PreservationMode::words_only) return evidence;
  const auto timeline = compare_retained_timeline(source, output, request.kept_ranges, request.mode);
  if (!timeline) return evidence;
  evidence.retained_timeline = Json::array();
  // With no kept ranges and an output of at most 0.04 s the comparison gives an empty list rather
  // than none. Starting from false keeps that from counting as a pass.
  bool every_passed = !timeline->empty();
  for (const TimingCheck& check : *timeline) {
    // The loop goes on after a failed check, so the evidence shows the result for each range.
    every_passed = every_passed && check.passed;
    evidence.retained_timeline.push_back(timing_check_json(check));
  }
  evidence.passed = every_passed;
  return evidence;
}

// Each type is tested before the value is read, so a null proof or a passed that is not a bool
// gives false.
bool all_evidence_rows_passed(std::span<const Json> rows) {
  for (const Json& row : rows) {
    if (!row.is_object()) return false;
    const auto proof = row.find("proof");
    if (proof == row.end() || !proof->is_object()) return false;
    const auto passed = proof->find("passed");
    if (passed == proof->end() || !passed->is_boolean() || !passed->get<bool>()) return false;
  }
  return true;
}

Task<Result<PreservationOutcome>> validate_audio_preservation(const EngineContext& context,
                                                              PreservationRequest request) {
  // This is no coroutine itself: the context is copied into the coroutine's parameter during this
  // call, so the returned task does not hold the caller's reference.
  return validate_preservation_copy(context, std::move(request));
}

}  // namespace zuvo
