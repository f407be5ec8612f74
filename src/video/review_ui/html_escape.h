// Text placed into the review pages: every value from a file or a user passes here.
#pragma once

#include <string>
#include <string_view>

namespace zuvo {

// "&" first, then "<", ">", the double quote and "'", so the page may quote attributes either way.
std::string escape_html(std::string_view text);

}  // namespace zuvo
