/*
 * Reads whisper-cli's JSON tree into text and timed words. verify_dtw_evidence settles the timing
 * method from the tokens, parse_whisper_json joins tokens into words, and apply_dtw_onset_ends
 * then replaces the token-based ends with the following word's onset. Verification and parsing
 * share the same token helpers, so both agree on which tokens are spoken. With alignment on,
 * verification has to come first, because the parser accepts a token without a usable onset and
 * quietly falls back to its start timestamp.
 */
#include "video/transcript/whisper_output.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/float_word.h"
#include "base/text.h"
#include "main/environment.h"
#include "video/transcript/word_keys.h"

namespace zuvo {
namespace {

// The view points into the token's own string, so it is valid only while the JSON tree lives. A
// malformed token gives empty text, which is_spoken_token rejects.
std::string_view token_text(const Json& token) {
  if (!token.is_object()) return {};
  const auto text = token.find("text");
  if (text == token.end() || !text->is_string()) return {};
  return text->get_ref<const std::string&>();
}

// Not a bracketed marker ("[_BEG_]"), not a special token ("<|endoftext|>"), not blank.
bool is_spoken_token(std::string_view text) {
  const std::string_view trimmed = trim_unicode_whitespace(text);
  if (trimmed.empty() || trimmed.front() == '[') return false;
  return !(trimmed.size() >= 2 && trimmed.starts_with("<|") && trimmed.ends_with("|>"));
}

std::optional<double> number_member(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto member = object.find(key);
  if (member == object.end() || !member->is_number()) return std::nullopt;
  return member->get<double>();
}

// Negative zero counts as an onset; -1 (whisper's "none") does not.
bool usable_onset(std::optional<double> t_dtw) { return t_dtw && std::isfinite(*t_dtw) && *t_dtw >= 0; }

bool starts_with_white_space(std::string_view text) {
  if (text.empty()) return false;
  // The first character only: its length from the lead byte.
  const auto lead = static_cast<unsigned char>(text.front());
  // A no-break space (C2 A0) gives 2 and an ideographic space (E3 80 80) gives 3; substr shortens
  // the length when the text ends earlier.
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  const std::string_view first = text.substr(0, length);
  return trim_unicode_whitespace(first).empty();
}

// The larger end; a value that is not a number loses against a number.
double later_end(double current, double candidate) {
  if (std::isnan(current)) return candidate;
  if (std::isnan(candidate)) return current;
  return std::max(current, candidate);
}

struct TokenTimes {
  double from = 0;
  double to = 0;
  std::optional<double> t_dtw;
};

// Both timestamps are required, while t_dtw may be absent. A token that fails here ends the whole
// parse, since parse_whisper_json passes the error on.
Result<TokenTimes> read_token_times(const Json& token) {
  const auto timestamps = token.find("timestamps");
  if (timestamps == token.end() || !timestamps->is_object()) {
    return Error("Whisper word token omitted timestamps");
  }
  TokenTimes times;
  const auto from = timestamps->find("from");
  if (from == timestamps->end() || !from->is_string()) return Error("Whisper word token omitted start time");
  times.from = ZUVO_TRY(parse_whisper_timestamp(from->get_ref<const std::string&>()));
  times.t_dtw = number_member(token, "t_dtw");
  const auto to = timestamps->find("to");
  if (to == timestamps->end() || !to->is_string()) return Error("Whisper word token omitted end time");
  times.to = ZUVO_TRY(parse_whisper_timestamp(to->get_ref<const std::string&>()));
  return times;
}

}  // namespace

Result<TimingMethod> verify_dtw_evidence(const Json& whisper, bool word_alignment) {
  if (!word_alignment) return TimingMethod::whisper_token_timestamps;
  const auto transcription = whisper.is_object() ? whisper.find("transcription") : whisper.end();
  if (!whisper.is_object() || transcription == whisper.end() || !transcription->is_array()) {
    return Error("missing transcription");
  }
  std::size_t counted = 0;
  for (const Json& segment : *transcription) {
    const auto tokens = segment.is_object() ? segment.find("tokens") : segment.end();
    if (!segment.is_object() || tokens == segment.end() || !tokens->is_array()) {
      return Error("missing alignment tokens");
    }
    for (const Json& token : *tokens) {
      const std::string_view text = token_text(token);
      // A token without a word key, such as a lone dash, never starts a word, so a missing onset
      // on it is no reason to fail.
      if (normalize_word_key(text).empty() || !is_spoken_token(text)) continue;
      if (!usable_onset(number_member(token, "t_dtw"))) {
        return Error("Whisper did not return valid DTW evidence for spoken token " + quote_os_string(text) +
                     "; this transcription cannot certify cut boundaries");
      }
      ++counted;
    }
  }
  // Without this check a transcription with no spoken tokens would pass, since the loop above then
  // finds nothing to refuse.
  if (counted == 0) return Error("no spoken DTW tokens; alignment cannot be verified");
  return TimingMethod::dtw_onsets_next_onset_ends;
}

Result<WhisperTranscript> parse_whisper_json(const Json& whisper) {
  const auto transcription = whisper.is_object() ? whisper.find("transcription") : whisper.end();
  if (!whisper.is_object() || transcription == whisper.end() || !transcription->is_array()) {
    return Error("Whisper JSON did not contain a transcription array");
  }
  WhisperTranscript out;
  std::string text;
  // The text comes from the segments, not from the tokens, so it does not depend on how words are
  // joined below. Trimming waits until all segments are joined, which keeps the spaces between
  // them.
  for (const Json& segment : *transcription) {
    if (!segment.is_object()) continue;
    const auto segment_text = segment.find("text");
    if (segment_text != segment.end() && segment_text->is_string()) text += segment_text->get_ref<const std::string&>();
  }
  out.text = std::string(trim_unicode_whitespace(text));

  for (const Json& segment : *transcription) {
    if (!segment.is_object()) continue;
    const auto tokens = segment.find("tokens");
    if (tokens == segment.end() || !tokens->is_array()) continue;
    // Reset per segment, so a segment's first keyed token opens a new word even without leading
    // white space. It also guarantees that out.words is not empty when a later token is appended
    // to its last word.
    bool segment_has_word = false;
    for (const Json& token : *tokens) {
      const std::string_view raw = token_text(token);
      if (!is_spoken_token(raw)) continue;
      const TokenTimes times = ZUVO_TRY(read_token_times(token));
      const std::optional<double> p = number_member(token, "p");
      // White space marks a word's start: " Hel", "lo" and "," become the one word "Hello,".
      if (starts_with_white_space(raw) || !segment_has_word) {
        std::string key = normalize_word_key(raw);
        if (key.empty()) continue;  // " -": no word, and its times are not used
        TranscriptWord word;
        word.id = transcript_word_id(out.words.size() + 1);
        word.text = std::string(trim_unicode_whitespace(raw));
        word.normalized = std::move(key);
        word.confidence = p;
        // t_dtw counts hundredths of a second, so 123 gives 1.23; the start timestamp is already
        // in seconds.
        word.start_seconds = usable_onset(times.t_dtw) ? *times.t_dtw / 100.0 : times.from;
        word.end_seconds = times.to;
        out.words.push_back(std::move(word));
        segment_has_word = true;
        continue;
      }
      TranscriptWord& word = out.words.back();
      word.text += raw;
      word.normalized = normalize_word_key(word.text);
      word.end_seconds = later_end(word.end_seconds, times.to);
      // Probabilities 0.9 and 0.6 give 0.6. Once one token lacks a probability the word's
      // confidence stays absent, whatever the later tokens carry.
      word.confidence = word.confidence && p ? std::optional(std::min(*word.confidence, *p)) : std::nullopt;
    }
  }
  return out;
}

Result<double> parse_whisper_timestamp(std::string_view text) {
  // The parts below are views into this copy, so it must outlive them. For "01:02:03,500" they are
  // "01", "02" and "03.500", which give 3600 + 120 + 3.5 = 3723.5 seconds.
  std::string dotted(text);
  for (char& c : dotted) {
    if (c == ',') c = '.';
  }
  const Error invalid("invalid Whisper timestamp: " + std::string(text));
  std::vector<std::string_view> parts;
  std::string_view rest = dotted;
  while (true) {
    const auto colon = rest.find(':');
    parts.push_back(rest.substr(0, colon));
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  if (parts.size() != 3) return invalid;
  double values[3];
  for (std::size_t i = 0; i < 3; ++i) {
    values[i] = ZUVO_TRY(parse_float_word(parts[i]));
    // The sign, not the value: "-00" reads as negative zero.
    if (std::signbit(values[i])) return invalid;
  }
  return values[0] * 3600 + values[1] * 60 + values[2];
}

// Onsets 1.0 and 1.4 with a duration of 2.0 give the ends 1.4 and 2.0. Only starts are read, so
// overwriting an end does not affect later words. On failure the words before the reported one
// already have their new ends, so the list should not be used. An empty list succeeds.
Status apply_dtw_onset_ends(std::vector<TranscriptWord>& words, double duration_seconds) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const double next = i + 1 < words.size() ? words[i + 1].start_seconds : duration_seconds;
    // Written so that a comparison with NaN fails the word.
    if (!std::isfinite(next) || next > duration_seconds || !(next > words[i].start_seconds)) {
      return Error("local alignment has conflicting word onsets at " + words[i].id + "; no words were dropped");
    }
    words[i].end_seconds = next;
  }
  return {};
}

}  // namespace zuvo
