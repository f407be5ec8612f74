// The name prefix of a set of artifacts (frames, an export package).
#pragma once

#include <cstddef>
#include <string_view>

#include "base/result.h"

namespace zuvo {

inline constexpr std::size_t kMaxOutputPrefixBytes = 80;

// 1 to 80 bytes of ASCII letters, digits, "-" and "_"; otherwise
// "output_prefix must use only letters, numbers, dash, or underscore".
Status check_output_prefix(std::string_view prefix);

}  // namespace zuvo
