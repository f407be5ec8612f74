// Word keys and hesitation fillers: how the engine decides that two spoken
// words are the same word.
#pragma once

#include <string>
#include <string_view>

namespace zuvo {

// ASCII letters (lower-cased), digits and the ASCII apostrophe of `text`, in order.
// A byte filter: every byte of a multi-byte character is 0x80 or above, so the
// typographic apostrophe and accented letters drop out ("it’s" -> "its", "Café" -> "caf").
std::string normalize_word_key(std::string_view text);

// er, er+m..., u+m..., u+h..., a...+h...: compares bytes, so pass word keys, not texts.
bool is_filler_word(std::string_view key);

}  // namespace zuvo
