/*
 * Looks for signs of hardware use in a child's standard error by matching fixed substrings within
 * single lines. The whole-text tests split the text and stop at the first line their predicate
 * accepts. HardwareEvidenceLines applies the same predicates to one line at a time and remembers
 * the kinds already seen.
 */
#include "video/acceleration/stderr_evidence.h"

#include <initializer_list>

#include "base/text.h"

namespace zuvo {
namespace {

// The marks may stand in any order, but all must be on this line.
bool contains_all(std::string_view line, std::initializer_list<std::string_view> marks) {
  for (const auto mark : marks) {
    if (line.find(mark) == std::string_view::npos) return false;
  }
  return true;
}

bool is_encoder_line(std::string_view line) { return contains_all(line, {"->", "h264_videotoolbox"}); }

bool is_metal_line(std::string_view line) { return contains_all(line, {"ggml_metal", "device"}); }

template <class LineTest>
bool some_line(std::string_view text, LineTest test) {
  for (const auto line : split_lines(text)) {
    if (test(line)) return true;
  }
  return false;
}

// Keeps a line the first time its kind shows.
bool first_time(bool& seen, bool matches) {
  if (!matches || seen) return false;
  seen = true;
  return true;
}

}  // namespace

bool is_videotoolbox_decode_line(std::string_view line) {
  return contains_all(line, {"pix_fmt: videotoolbox_vld"}) ||
         contains_all(line, {"Format videotoolbox_vld chosen by get_format"});
}

bool has_videotoolbox_decode_evidence(std::string_view stderr_text) {
  return some_line(stderr_text, is_videotoolbox_decode_line);
}

bool has_videotoolbox_encoder_evidence(std::string_view stderr_text) { return some_line(stderr_text, is_encoder_line); }

bool has_metal_device_evidence(std::string_view stderr_text) { return some_line(stderr_text, is_metal_line); }

bool HardwareEvidenceLines::first_of_its_kind(std::string_view line) {
  // All three flags are updated before the results are joined. Chaining the calls with || would
  // skip the later ones, so a line of two kinds would leave the second unrecorded.
  const bool decode = first_time(decode_, is_videotoolbox_decode_line(line));
  const bool encoder = first_time(encoder_, is_encoder_line(line));
  const bool metal = first_time(metal_, is_metal_line(line));
  return decode || encoder || metal;
}

}  // namespace zuvo
