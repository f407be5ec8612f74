// Case mapping by Unicode rules (ICU's root locale, full mappings), not a hand-made table.
#pragma once

#include <string>
#include <string_view>

namespace zuvo {

// `text` lower-cased as a whole: "İ" becomes "i̇" and "ΣΑ" becomes "σα", by the root
// locale's full mapping. Invalid UTF-8 is read as U+FFFD first.
std::string unicode_lower(std::string_view text);
// Upper-cased the same way: "ß" becomes "SS".
std::string unicode_upper(std::string_view text);

}  // namespace zuvo
