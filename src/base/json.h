// JSON values, the engine's two written layouts and strict reading of documents.
#pragma once

#include <cmath>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace zuvo {

// Generic values keep object keys in ascending byte order.
using Json = nlohmann::json;
// Records written member by member keep declaration order.
using OrderedJson = nlohmann::ordered_json;

}  // namespace zuvo

// Nearly every file uses both value types: their classes are compiled once, in
// json_instances.cpp, instead of in every object file.
extern template class nlohmann::basic_json<>;
extern template class nlohmann::basic_json<nlohmann::ordered_map>;
extern template class nlohmann::detail::iter_impl<const nlohmann::json>;
extern template class nlohmann::detail::iter_impl<const nlohmann::ordered_json>;
extern template class nlohmann::detail::json_ref<nlohmann::json>;
extern template class nlohmann::detail::json_ref<nlohmann::ordered_json>;

namespace zuvo {

// The text member `key` of an object, or none (not an object, absent or not a text).
std::optional<std::string> json_text_member(const Json& value, std::string_view key);

// Two-space indentation, ": " after keys, no final line break.
std::string to_pretty_json(const Json& value);
std::string to_pretty_json(const OrderedJson& value);
// No blanks and no line breaks.
std::string to_compact_json(const Json& value);
std::string to_compact_json(const OrderedJson& value);

// The double whose shortest text is the shortest text of `value` as a 32-bit
// float, so 33.333332f is written 33.333332 rather than 33.33333206176758.
double json_f32(float value);

// A measured figure, or null where it could not be measured (JSON has no NaN).
template <class J = Json>
J finite_or_null(double value) {
  return std::isfinite(value) ? J(value) : J(nullptr);
}

// Far deeper than any document or tool argument of the engine. Copying, comparing or
// writing a value recurses once per level, so the readers below refuse deeper text
// before a value exists ("JSON nested deeper than 256 levels").
inline constexpr std::size_t kMaxJsonDepth = 256;

// Parses a whole document, refusing malformed text (with line and column), nesting
// deeper than kMaxJsonDepth and a key repeated within one object ("duplicate field `x`").
Result<Json> parse_json_strict(std::string_view text);

// Where the values of a JSON text lie, for readers that name a line and column:
// byte offsets of each value's first and last byte and, for an object member, of
// its key's closing quote. Members keep the text's order.
struct JsonTextPlace {
  std::size_t first = 0;
  std::size_t last = 0;
  std::size_t key_last = 0;
  std::vector<std::pair<std::string, JsonTextPlace>> members;
  std::vector<JsonTextPlace> elements;
};

struct PlacedJson {
  Json value;
  JsonTextPlace place;
};

// parse_json_strict, keeping where every value lies; a repeated key is refused with
// "duplicate field `x` at line L column C", the place just after the repeated key.
Result<PlacedJson> parse_json_strict_placed(std::string_view text);

// " at line L column C" for the byte at `offset`: lines and columns from 1, columns in bytes.
std::string text_position_suffix(std::string_view text, std::size_t offset);

// As parse_json_strict, but a repeated key keeps its last value (for protocol messages and answers of
// outside programs).
Result<Json> parse_json(std::string_view text);

// Reads at most `cap_bytes` + 1 bytes; a longer file fails with `too_large_message`.
Result<std::string> read_file_capped(const std::filesystem::path& path, std::size_t cap_bytes,
                                     std::string_view too_large_message);

// A value as the reader's messages show it: "string \"x\"", "integer `3`", "map".
std::string describe_json_value(const Json& value);

}  // namespace zuvo
