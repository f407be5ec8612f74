/*
 * Formats the ids of transcript words and builds their JSON form, in which NaN and infinities
 * become null because JSON has no such numbers.
 */
#include "video/transcript/transcript_word.h"

#include <cmath>
#include <cstdio>

namespace zuvo {

std::string transcript_word_id(std::size_t position) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "w%06zu", position);
  return buffer;
}

Json transcript_word_to_value(const TranscriptWord& word) {
  Json value(write_record(word));
  for (auto& member : value) {
    if (member.is_number_float() && !std::isfinite(member.get<double>())) member = nullptr;
  }
  return value;
}

}  // namespace zuvo
