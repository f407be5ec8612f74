/*
 * Reads a transcript from JSON and hands it out only once its kind, its media path and its words
 * have passed, stopping at the first failure. The word check goes through the list once, carrying
 * the ids seen so far and the end of the previous word.
 */
#include "video/transcript/transcript_loader.h"

#include <cmath>
#include <unordered_set>

#include "base/text.h"
#include "video/workspace/json_document.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

bool has_control_character(std::string_view text) {
  for (const char32_t c : utf8_code_points(text)) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  }
  return false;
}

// The checks in their fixed order; `previous_end` starts at 0, so no word starts before the media.
bool word_is_sound(const TranscriptWord& word, const std::unordered_set<std::string_view>& seen_ids,
                   double previous_end) {
  // The set holds earlier words only, so of two equal ids the second is reported.
  if (word.id.empty() || seen_ids.contains(word.id)) return false;
  if (split_unicode_whitespace(word.text).size() != 1 || has_control_character(word.text)) return false;
  if (!std::isfinite(word.start_seconds)) return false;
  // Written as a negation so that a NaN end fails too; `end <= start` would be false for it. An
  // infinite end passes here and is caught by the last line.
  if (!(word.end_seconds > word.start_seconds)) return false;
  // Touching words are allowed: after an end of 1.5, a start of 1.5 passes and 1.4 fails.
  if (word.start_seconds < previous_end) return false;
  return std::isfinite(word.end_seconds);
}

Status check_words(const TranscriptResult& transcript) {
  // An empty list is refused even if its count agrees.
  if (transcript.words.empty() || transcript.word_count.value != transcript.words.size()) {
    return Error(std::string(kWordCountDisagrees), ErrorKind::invalid_input);
  }
  std::unordered_set<std::string_view> seen_ids;
  double previous_end = 0.0;
  for (const auto& word : transcript.words) {
    if (!word_is_sound(word, seen_ids, previous_end)) {
      return Error(std::string(kBadWordAt) + word.id, ErrorKind::invalid_input);
    }
    seen_ids.insert(word.id);
    previous_end = word.end_seconds;
  }
  return {};
}

}  // namespace

Result<TranscriptResult> load_transcript(const std::filesystem::path& workspace_root, std::string_view transcript_path) {
  const auto path = ZUVO_TRY(resolve_in_workspace(workspace_root, transcript_path));
  auto transcript = ZUVO_TRY(read_json_document_as<TranscriptResult>(path));
  // Tested before the words, so such a transcript gets this message and not one about its timing.
  if (transcript.filler_detection) return Error(std::string(kFillerTranscriptRefused), ErrorKind::invalid_input);
  // Only that it still resolves matters; the resolved path is not kept.
  ZUVO_TRY(resolve_video_input(workspace_root, transcript.input_path));
  ZUVO_TRY(check_words(transcript));
  return transcript;
}

}  // namespace zuvo
