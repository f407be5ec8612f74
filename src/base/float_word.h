// Decimal numbers in outside programs' text (FFmpeg's lines, FFprobe's fields),
// read by the rules of a 64-bit float literal.
#pragma once

#include <string_view>

#include "base/result.h"

namespace zuvo {

// One whole word as a 64-bit float: an optional sign, then digits with an
// optional fraction and exponent, or inf, infinity or nan in any case.
// Anything else, the empty word included, is refused.
Result<double> parse_float_word(std::string_view word);

}  // namespace zuvo
