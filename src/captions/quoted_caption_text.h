// Caption text as layout and placement messages quote it.
#pragma once

#include <string>
#include <string_view>

namespace zuvo {

// The text in double quotes: `"` as \", `\` as \\, tab as \t, carriage return as \r and line
// feed as \n; every other control character (U+0000 to U+001F, U+007F, U+0080 to U+009F) as
// \u{h}, its code point in lowercase hexadecimal without leading zeros (U+001B is \u{1b});
// everything else, non-ASCII text included, as it stands. Invalid UTF-8 is replaced by U+FFFD.
std::string quoted_caption_text(std::string_view text);

}  // namespace zuvo
