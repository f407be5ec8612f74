#include "video/frames/output_prefix.h"

#include <algorithm>

namespace zuvo {
namespace {

bool is_prefix_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

Status check_output_prefix(std::string_view prefix) {
  // One message for every refusal, an empty or overlong prefix included.
  if (prefix.empty() || prefix.size() > kMaxOutputPrefixBytes || !std::all_of(prefix.begin(), prefix.end(), is_prefix_byte)) {
    return Error("output_prefix must use only letters, numbers, dash, or underscore", ErrorKind::invalid_input);
  }
  return {};
}

}  // namespace zuvo
