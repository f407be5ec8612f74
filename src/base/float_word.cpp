#include "base/float_word.h"

#include <charconv>
#include <cstdlib>
#include <string>

#include "base/text.h"

namespace zuvo {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t skip_digits(std::string_view text, std::size_t at) {
  while (at < text.size() && is_digit(text[at])) ++at;
  return at;
}

// Digits with an optional fraction (at least one digit in all), then an
// optional exponent with at least one digit.
bool is_decimal_literal(std::string_view text) {
  std::size_t at = skip_digits(text, 0);
  std::size_t digits = at;
  if (at < text.size() && text[at] == '.') {
    const std::size_t fraction_end = skip_digits(text, at + 1);
    digits += fraction_end - at - 1;
    at = fraction_end;
  }
  if (digits == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t exponent_end = skip_digits(text, at);
    if (exponent_end == at) return false;
    at = exponent_end;
  }
  return at == text.size();
}

bool is_special_literal(std::string_view text) {
  for (const std::string_view word : {"inf", "infinity", "nan"}) {
    if (equals_ignore_ascii_case(text, word)) return true;
  }
  return false;
}

}  // namespace

Result<double> parse_float_word(std::string_view word) {
  if (word.empty()) return Error("cannot parse float from empty string", ErrorKind::invalid_input);
  std::string_view body = word;
  bool negative = false;
  if (body.front() == '+' || body.front() == '-') {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (!is_decimal_literal(body) && !is_special_literal(body)) {
    return Error("invalid float literal", ErrorKind::invalid_input);
  }
  double value = 0;
  const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
  // from_chars leaves a literal beyond a double's range unset; it still
  // means infinity or (nearly) zero, which strtod gives.
  if (error == std::errc::result_out_of_range) {
    value = std::strtod(std::string(body).c_str(), nullptr);
  } else if (error != std::errc() || end != body.data() + body.size()) {
    return Error("invalid float literal", ErrorKind::invalid_input);
  }
  return negative ? -value : value;
}

}  // namespace zuvo
