// PROVISIONAL until the server lands.
#include "video/review_ui/provisional_rows.h"

#include <cstdio>

#include "platform/files.h"

namespace zuvo {

// Spells 32 entropy bytes as 64 lowercase hex digits; if the entropy call fails, its error is
// returned and no token.
Result<std::string> new_form_token() {
  unsigned char bytes[32];
  ZUVO_TRY(platform::fill_entropy(bytes, sizeof bytes));
  std::string token;
  char pair[3];
  for (const unsigned char byte : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    token += pair;
  }
  return token;
}

}  // namespace zuvo
