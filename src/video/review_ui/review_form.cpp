/*
 * Splits a posted form body into name and value views and reads them in two separate passes. One
 * pass checks the token and collects the row positions to remove; the other collects the handle
 * times for each row. Either stops at the first bad field with a refusal, so a caller never gets a
 * partial result. The handle pass skips names it does not know and never looks at the token, so it
 * relies on check_review_form having accepted the same body.
 */
#include "video/review_ui/review_form.h"

#include <charconv>
#include <string>

#include "base/error.h"

namespace zuvo {
namespace {

constexpr std::string_view kStaleFormMessage = "invalid or stale form; reload before saving";
constexpr std::string_view kStartHandlePrefix = "start_";
constexpr std::string_view kEndHandlePrefix = "end_";

bool is_form_handle_name(std::string_view name) {
  return name.starts_with(kStartHandlePrefix) || name.starts_with(kEndHandlePrefix);
}

// Compares every byte whatever the first difference, so the answer's timing tells nothing of the token.
bool posted_token_matches(std::string_view posted, std::string_view token) {
  if (posted.size() != token.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < token.size(); ++i) {
    difference |= static_cast<unsigned char>(posted[i] ^ token[i]);
  }
  return difference == 0;
}

}  // namespace

Result<std::vector<FormField>> split_review_form(std::string_view body) {
  std::vector<FormField> fields;
  std::size_t begin = 0;
  while (true) {
    // The last field has no "&" after it, so npos is cut to the body's size, which also ends the
    // loop. An empty body or a trailing "&" still yields one empty field, refused below for lack
    // of "=".
    const std::size_t end = std::min(body.find('&', begin), body.size());
    const std::string_view field = body.substr(begin, end - begin);
    const std::size_t equals = field.find('=');
    if (equals == std::string_view::npos) return refusal("invalid form field");
    fields.push_back({field.substr(0, equals), field.substr(equals + 1)});
    if (end == body.size()) return fields;
    begin = end + 1;
  }
}

std::optional<std::uint64_t> parse_form_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first non-digit and takes no sign, so "12x" and "++5" fail here, as
  // does a number past 64 bits.
  if (code != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

Result<SelectedRowSet> check_review_form(std::string_view body, std::string_view form_token,
                                                std::size_t row_count) {
  const auto fields = ZUVO_TRY(split_review_form(body));
  SelectedRowSet removed;
  bool token_seen = false;
  for (const auto& [name, value] : fields) {
    if (name == "token") {
      // A second token is refused even when it matches.
      if (token_seen || !posted_token_matches(value, form_token)) return refusal(kStaleFormMessage);
      token_seen = true;
    } else if (name == "remove") {
      const auto position = parse_form_number(value);
      if (!position) return refusal("invalid sound ID");
      // The range test comes first, so the cast only sees positions below row_count. "3" and "+3"
      // are the same position, so the second is a duplicate.
      if (*position >= row_count || !removed.insert(static_cast<std::size_t>(*position)).second) {
        return refusal("unknown or duplicate sound ID");
      }
    } else if (!is_form_handle_name(name)) {
      // Only the prefix is checked here; read_form_handles checks the position and the value.
      return refusal(kStaleFormMessage);
    }
  }
  if (!token_seen) return refusal("missing form token");
  return removed;
}

Result<std::vector<RowHandles>> read_form_handles(std::string_view body, std::size_t row_count) {
  const auto fields = ZUVO_TRY(split_review_form(body));
  std::vector<RowHandles> handles(row_count);
  for (const auto& [name, value] : fields) {
    const bool start = name.starts_with(kStartHandlePrefix);
    if (!start && !name.starts_with(kEndHandlePrefix)) continue;
    const auto position =
        parse_form_number(name.substr(start ? kStartHandlePrefix.size() : kEndHandlePrefix.size()));
    if (!position) return refusal("invalid range ID");
    const auto milliseconds = parse_form_number(value);
    if (!milliseconds) return refusal("range must be integer milliseconds");
    if (*position >= row_count || *milliseconds > kMaxHandleMilliseconds) {
      return refusal("unknown, duplicate or out-of-bounds range");
    }
    auto& handle = start ? handles[*position].start_ms : handles[*position].end_ms;
    // A filled optional marks a repeat, even one that holds 0. Handles not posted stay empty.
    if (handle) return refusal("unknown, duplicate or out-of-bounds range");
    handle = *milliseconds;
  }
  return handles;
}

}  // namespace zuvo
