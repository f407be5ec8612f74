// The review page's posted form: "application/x-www-form-urlencoded" text split at
// "&" and each field at its first "=", names and values compared as sent (nothing is
// percent-decoded). The page only ever sends plain names, digits and the token.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "video/review_ui/audition_rows.h"

namespace zuvo {

// A handle is whole milliseconds from the start of the row's sample.
inline constexpr std::uint64_t kMaxHandleMilliseconds = 10'000;

struct FormField {
  std::string_view name;
  std::string_view value;
};

// Every field in order; one without "=" fails with "invalid form field".
Result<std::vector<FormField>> split_review_form(std::string_view body);

// Digits with an optional leading "+", as the page writes positions and milliseconds.
std::optional<std::uint64_t> parse_form_number(std::string_view text);

// The `remove` positions of a form that carries exactly the current token and no
// field the page does not write; the handles are read by the save.
Result<SelectedRowSet> check_review_form(std::string_view body, std::string_view form_token,
                                                std::size_t row_count);

// The start and end handle of each row, in milliseconds, as posted.
struct RowHandles {
  std::optional<std::uint64_t> start_ms;
  std::optional<std::uint64_t> end_ms;
};
Result<std::vector<RowHandles>> read_form_handles(std::string_view body, std::size_t row_count);

}  // namespace zuvo
