// One timed word of a transcript document.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/record.h"

namespace zuvo {

struct TranscriptWord {
  // "w" and the word's 1-based position, at least six digits (transcript_word_id).
  std::string id;
  // One token as written; it may carry punctuation ("Hello," "don't" "3.5").
  std::string text;
  // normalize_word_key(text).
  std::string normalized;
  double start_seconds = 0;
  double end_seconds = 0;
  // The lowest probability among the word's tokens; absent when any token had none.
  std::optional<double> confidence;

  static constexpr std::string_view record_name = "TranscriptWord";
  static constexpr bool sequence_form = true;
  static constexpr auto fields() {
    return std::tuple{field("id", &TranscriptWord::id, ""),
                      field("text", &TranscriptWord::text, ""),
                      field("normalized", &TranscriptWord::normalized, ""),
                      field("start_seconds", &TranscriptWord::start_seconds, ""),
                      field("end_seconds", &TranscriptWord::end_seconds, ""),
                      field("confidence", &TranscriptWord::confidence, "")};
  }

  bool operator==(const TranscriptWord&) const = default;
};

// w000001 for position 1; position 1000000 gives w1000000.
std::string transcript_word_id(std::size_t position);

// A generic value (keys in byte order); a number that is not finite, or an absent confidence, is null.
Json transcript_word_to_value(const TranscriptWord& word);

}  // namespace zuvo
