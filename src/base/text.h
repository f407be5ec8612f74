// Text helpers with the engine's own rules (not the locale's).
#pragma once

#include <string>
#include <string_view>

namespace zuvo {

bool is_valid_utf8(std::string_view bytes);

// Each maximal invalid sequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Trims characters with the Unicode White_Space property.
std::string_view trim_unicode_whitespace(std::string_view text);
bool is_blank(std::string_view text);

bool equals_ignore_ascii_case(std::string_view a, std::string_view b);
std::string to_ascii_lower(std::string_view text);

}  // namespace zuvo
