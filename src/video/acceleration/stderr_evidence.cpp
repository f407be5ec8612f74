#include "video/acceleration/stderr_evidence.h"

#include <initializer_list>

#include "base/text.h"

namespace zuvo {
namespace {

bool contains_all(std::string_view line, std::initializer_list<std::string_view> marks) {
  for (const auto mark : marks) {
    if (line.find(mark) == std::string_view::npos) return false;
  }
  return true;
}

// True when one line holds every mark of the group.
bool some_line_contains_all(std::string_view text, std::initializer_list<std::string_view> marks) {
  for (const auto line : split_lines(text)) {
    if (contains_all(line, marks)) return true;
  }
  return false;
}

}  // namespace

bool has_videotoolbox_decode_evidence(std::string_view stderr_text) {
  for (const auto line : split_lines(stderr_text)) {
    if (contains_all(line, {"pix_fmt: videotoolbox_vld"}) ||
        contains_all(line, {"Format videotoolbox_vld chosen by get_format"})) {
      return true;
    }
  }
  return false;
}

bool has_videotoolbox_encoder_evidence(std::string_view stderr_text) {
  return some_line_contains_all(stderr_text, {"->", "h264_videotoolbox"});
}

bool has_metal_device_evidence(std::string_view stderr_text) {
  return some_line_contains_all(stderr_text, {"ggml_metal", "device"});
}

}  // namespace zuvo
