/*
 * Corrects words of a saved transcript and writes the result as a new artifact.
 * `correct_transcript` loads a checked copy, applies the corrections to it in memory, reserves an
 * output and writes the document with its audit. A correction that fails can leave the copy partly
 * changed, but the copy is dropped with the error.
 */
#include "video/transcript/transcript_correction.h"

#include <set>
#include <string>

#include "base/text.h"
#include "video/engine/engine_context.h"
#include "video/transcript/transcript_loader.h"
#include "video/transcript/word_keys.h"
#include "video/workspace/artifact_reservation.h"
#include "video/workspace/new_file_writer.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

// Tests code points, not bytes: "À" is U+00C0 and passes, although its second UTF-8 byte, 0x80,
// lies inside the refused range.
bool holds_control_character(std::string_view text) {
  for (const char32_t c : utf8_code_points(text)) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  }
  return false;
}

// Its length as received, surrounding white space included.
bool is_single_word_replacement(std::string_view replacement) {
  // 199 ASCII letters with a space at each end make 201 bytes and are refused, though the trimmed
  // word would fit. Blank text splits into no pieces and "two words" into two, so both fail.
  return replacement.size() <= kMaxReplacementBytes && split_unicode_whitespace(replacement).size() == 1 &&
         !holds_control_character(replacement);
}

// The pointer leads into `transcript.words` and holds only while no word is added or removed;
// corrections edit in place.
TranscriptWord* find_transcript_word(TranscriptResult& transcript, std::string_view id) {
  for (auto& word : transcript.words) {
    if (word.id == id) return &word;
  }
  return nullptr;
}

}  // namespace

Status apply_word_corrections(TranscriptResult& transcript, const std::vector<WordCorrection>& corrections) {
  if (corrections.empty()) return refusal(kNoCorrections);
  // Views of the ids in `corrections`, which outlives the set and is not changed here.
  std::set<std::string_view> corrected_ids;
  for (const auto& correction : corrections) {
    // `.second` is false for an id already in the set. A second correction of one word would
    // otherwise be compared with text the first had replaced.
    if (!corrected_ids.insert(correction.word_id).second || !is_single_word_replacement(correction.replacement)) {
      return refusal(kBadCorrection);
    }
    TranscriptWord* word = find_transcript_word(transcript, correction.word_id);
    if (word == nullptr) return refusal("unknown word ID " + correction.word_id);
    // An exact comparison that catches an id pointing at another word than the caller meant:
    // "hello" does not match "hello,".
    if (word->text != correction.expected_text) return refusal("expected_text mismatch at " + word->id);
    // The trimmed text is stored first because the key on the next line is derived from it.
    word->text = std::string(trim_unicode_whitespace(correction.replacement));
    word->normalized = normalize_word_key(word->text);
  }
  // Whisper's own spacing is not kept.
  std::string text;
  // "so", "it", "goes" become "so it goes"; the emptiness test keeps a space from coming first.
  for (const auto& word : transcript.words) {
    if (!text.empty()) text += ' ';
    text += word.text;
  }
  transcript.text = std::move(text);
  return {};
}

Json corrected_transcript_value(const TranscriptResult& corrected, std::string_view output_path,
                                std::string_view source_transcript, const std::vector<WordCorrection>& corrections) {
  Json audited = Json::array();
  for (const auto& correction : corrections) {
    audited.push_back({{"expected_text", correction.expected_text},
                       {"replacement", correction.replacement},
                       {"word_id", correction.word_id}});
  }
  Json words = Json::array();
  for (const auto& word : corrected.words) words.push_back(transcript_word_to_value(word));
  // `filler_detection` gets no key: `load_transcript` refuses transcripts that have it, so none
  // arrives through `correct_transcript`.
  Json out = Json::object();
  out["acceleration"] = transcription_acceleration_to_value(corrected.acceleration);
  out["correction_audit"] = {{"corrections", std::move(audited)},
                             {"source_transcript", source_transcript},
                             {"timestamps_preserved", true}};
  out["input_path"] = corrected.input_path;
  out["language"] = corrected.language;
  // `corrected.output_path` still holds the value loaded from the source document, so the new path
  // is passed in separately.
  out["output_path"] = output_path;
  out["text"] = corrected.text;
  out["timing_method"] = enum_word(corrected.timing_method);
  // The stored count still fits, since the loader compared it with the list and corrections
  // neither add nor remove words.
  out["word_count"] = corrected.word_count.value;
  out["words"] = std::move(words);
  return out;
}

Result<Json> correct_transcript(const EngineContext& context, const CorrectTranscriptArgs& args) {
  TranscriptResult transcript = ZUVO_TRY(load_transcript(context.workspace_root, args.transcript_path));
  ZUVO_TRY(apply_word_corrections(transcript, args.corrections));
  // Reserved only now, so refused corrections take no output name; the document also needs this
  // path before it can be written.
  ArtifactReservation output = ZUVO_TRY(reserve_artifact(context, args.output_name, "json"));
  const std::string output_path = workspace_display_path(context.workspace_root, output.path());
  const Json document = corrected_transcript_value(transcript, output_path, args.transcript_path, args.corrections);
  ZUVO_TRY(write_new_file_synced(output.path(), to_pretty_json(document)));
  // Reached only after the write succeeded; a failed write returns above with the reservation
  // neither marked nor kept.
  output.mark_created();
  output.keep();
  Json result = Json::object();
  result["corrected_count"] = args.corrections.size();
  result["timestamps_preserved"] = true;
  result["transcript_path"] = output_path;
  result["word_count"] = transcript.words.size();
  return result;
}

}  // namespace zuvo
