/*
 * Turns the text of one tagging run into a full array of scores indexed by class. Both streams are
 * joined, split into lines and filtered by the event marker; each kept line yields an index and a
 * probability, checked before they are stored. Lines may come in any order, because the index and
 * not the position picks the slot. A malformed line, a repeated class or a missing one fails the
 * whole run, so partial scores are not returned.
 */
#include "video/audio_tagging/tagging_output.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "base/float_word.h"
#include "base/text.h"

namespace zuvo {
namespace {

constexpr std::string_view kAudioEventMarker = "AudioEvent(name=";
constexpr std::string_view kClassIndexMarker = ", index=";
constexpr std::string_view kProbabilityMarker = ", prob=";

Error tagging_output_error(std::string message) { return Error(std::move(message), ErrorKind::invalid_input); }

bool is_probability_score(double value) { return std::isfinite(value) && value >= 0 && value <= 1; }

// The text after ", prob=": every closing parenthesis at its end dropped, then trimmed.
Result<double> read_probability_text(std::string_view text) {
  while (text.ends_with(')')) text.remove_suffix(1);
  return parse_float_word(trim_unicode_whitespace(text));
}

}  // namespace

Result<std::uint64_t> read_class_index(std::string_view text) {
  if (text.empty()) return tagging_output_error("cannot parse integer from empty string");
  if (text.front() == '+') text.remove_prefix(1);
  // A lone "+" is empty by now and is refused as a bad digit instead of being read as 0.
  if (text.empty()) return tagging_output_error("invalid digit found in string");
  std::uint64_t value = 0;
  // Digit by digit: the first bad digit or the first overflow ends the reading.
  for (const char c : text) {
    if (c < '0' || c > '9') return tagging_output_error("invalid digit found in string");
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, as unsigned arithmetic would wrap silently. With
    // 1844674407370955161 read so far, a next digit 5 gives a limit equal to it and passes as the
    // 64-bit maximum; a 6 lowers the limit by one and is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      return tagging_output_error("number too large to fit in target type");
    }
    value = value * 10 + digit;
  }
  return value;
}

bool is_class_score_line(std::string_view line) { return line.find(kAudioEventMarker) != std::string_view::npos; }

Result<ClassScores> read_class_scores(std::string_view stdout_bytes, std::string_view stderr_bytes) {
  std::string text = utf8_lossy(stdout_bytes);
  // Keeps an unterminated last line of standard output from merging with the first line of
  // standard error.
  text += '\n';
  text += utf8_lossy(stderr_bytes);
  // Optional slots tell a class not yet seen from one scored 0.
  std::array<std::optional<double>, kAudioSetClassCount> slots{};
  for (const std::string_view line : split_lines(text)) {
    if (!is_class_score_line(line)) continue;
    const std::size_t index_at = line.find(kClassIndexMarker);
    if (index_at == std::string_view::npos) return tagging_output_error("missing class index");
    const std::string_view after_index = line.substr(index_at + kClassIndexMarker.size());
    const std::size_t probability_at = after_index.find(kProbabilityMarker);
    if (probability_at == std::string_view::npos) return tagging_output_error("missing probability");
    auto index = read_class_index(after_index.substr(0, probability_at));
    if (!index.ok()) return std::move(index).error();
    auto probability = read_probability_text(after_index.substr(probability_at + kProbabilityMarker.size()));
    if (!probability.ok()) return std::move(probability).error();
    // The bound is tested before `slots[*index]`, so short-circuiting keeps an index of 527 or
    // more from reading past the array.
    if (*index >= kAudioSetClassCount || !is_probability_score(*probability) || slots[*index].has_value()) {
      return tagging_output_error("invalid or duplicate audio class score");
    }
    slots[*index] = *probability;
  }
  ClassScores scores{};
  for (std::size_t slot = 0; slot < kAudioSetClassCount; ++slot) {
    if (!slots[slot]) {
      return tagging_output_error("incomplete audio model output; expected all " + std::to_string(kAudioSetClassCount) +
                          " classes");
    }
    scores[slot] = *slots[slot];
  }
  return scores;
}

}  // namespace zuvo
