/*
 * Reads JSON text into values under the engine's own limits and writes values back out. The parser
 * sends events to a builder, which assembles the value on an explicit stack and can stop the parse
 * at excessive nesting or a repeated key; what stopped it is then turned into an error. Where
 * offsets are wanted, a second walk over the same text records them, and it relies on the parser
 * having checked the syntax and depth first. The remaining helpers write, describe and look into
 * values, shorten floats and read files up to a size limit.
 */
#include "base/json.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <cmath>
#include <vector>

#include "platform/files.h"

namespace zuvo {
namespace {

// With the `replace` handler, invalid UTF-8 in a string is written as U+FFFD; the library's
// default would throw. An indent of -1 puts everything on one line.
template <class J>
std::string dump(const J& value, int indent) {
  return value.dump(indent, ' ', false, nlohmann::detail::error_handler_t::replace);
}

// Builds a generic value from SAX events, refusing repeated keys.
class StrictBuilder {
 public:
  // The flag decides what key() does with a repeat: stop the parse, or drop the earlier value.
  explicit StrictBuilder(bool refuse_duplicates) : refuse_duplicates_(refuse_duplicates) {}

  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  bool null() { return add(Json(nullptr)); }
  bool boolean(bool v) { return add(Json(v)); }
  bool number_integer(number_integer_t v) { return add(Json(v)); }
  bool number_unsigned(number_unsigned_t v) { return add(Json(v)); }
  bool number_float(number_float_t v, const string_t&) { return add(Json(v)); }
  bool string(string_t& v) { return add(Json(std::move(v))); }
  // Binary values exist only in the library's binary formats, not in JSON text.
  bool binary(binary_t&) { return false; }

  bool start_object(std::size_t) { return open(Json::object()); }
  // Runs before the member's value arrives. The name waits in the frame until add() or, for a
  // container, close() attaches the value, so `contains` sees only members already finished.
  bool key(string_t& key) {
    auto& frame = stack_.back();
    if (frame.value.contains(key)) {
      if (refuse_duplicates_) {
        duplicate_ = key;
        return false;
      }
      // add() uses emplace, which leaves an existing member alone. Without this erase,
      // `{"a":1,"a":2}` would keep 1.
      frame.value.erase(key);  // the last value wins
    }
    frame.pending_key = std::move(key);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    syntax_error_ = ex.what();
    return false;
  }

  // Moves the value out, so it is called once, and only after the parse has succeeded.
  Json take() { return std::move(root_); }
  const std::string& duplicate() const { return duplicate_; }
  bool too_deep() const { return too_deep_; }
  const std::string& syntax_error() const { return syntax_error_; }

 private:
  struct Frame {
    Json value;
    std::string pending_key;
  };

  // The parser itself keeps no stack of its own calls; refusing here keeps every later
  // recursive walk of the value shallow.
  bool open(Json container) {
    // The stack holds the containers still open. With a limit of 256, the 256th nested bracket is
    // accepted and the 257th ends the parse.
    if (stack_.size() >= kMaxJsonDepth) {
      too_deep_ = true;
      return false;
    }
    stack_.push_back(Frame{std::move(container), {}});
    return true;
  }

  // Attaches a finished value to the innermost open container, or makes it the root when none is
  // open. An object takes it under the name key() left behind; an array appends it.
  bool add(Json value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return true;
    }
    auto& frame = stack_.back();
    if (frame.value.is_object()) {
      frame.value.emplace(std::move(frame.pending_key), std::move(value));
    } else {
      frame.value.push_back(std::move(value));
    }
    return true;
  }
  // A container joins its parent only when complete. Its value is moved out before the pop
  // destroys the frame, and the pop comes before add() so that the parent is on top of the stack.
  bool close() {
    Json done = std::move(stack_.back().value);
    stack_.pop_back();
    return add(std::move(done));
  }

  bool refuse_duplicates_;
  // Open containers, outermost first; empty before the root starts and again once it is closed.
  std::vector<Frame> stack_;
  Json root_;
  std::string duplicate_;
  bool too_deep_ = false;
  std::string syntax_error_;
};

// nlohmann's messages read "[json.exception.parse_error.101] parse error at line 1, column 5: what".
std::string strip_nlohmann_prefix(const std::string& what) {
  // The first ": " follows the column number, so the sample above is cut to "what". A message
  // without that separator is kept whole.
  const auto colon = what.find(": ");
  return colon == std::string::npos ? what : what.substr(colon + 2);
}

}  // namespace

std::optional<std::string> json_text_member(const Json& value, std::string_view key) {
  if (!value.is_object()) return std::nullopt;
  const auto found = value.find(key);
  if (found == value.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::string to_pretty_json(const Json& value) { return dump(value, 2); }
std::string to_pretty_json(const OrderedJson& value) { return dump(value, 2); }
std::string to_compact_json(const Json& value) { return dump(value, -1); }
std::string to_compact_json(const OrderedJson& value) { return dump(value, -1); }

double json_f32(float value) {
  // Infinities and NaN have no decimal digits to shorten, so they are only widened.
  if (!std::isfinite(value)) return static_cast<double>(value);
  char buffer[64];
  // to_chars writes the fewest digits that read back as the same float, and reading those digits
  // as a double gives the wanted value. The buffer has ample room for any such text.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  double widened = 0;
  std::from_chars(buffer, end, widened);
  return widened;
}

namespace {

// `repeated_key` tells a caller that wants its place that the failure is a repeated key.
Result<Json> parse_document(std::string_view text, bool refuse_duplicates, bool* repeated_key = nullptr) {
  StrictBuilder builder(refuse_duplicates);
  // The final `true` demands that the whole text be consumed, so `{} x` is refused for what
  // follows the object.
  const bool accepted = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true);
  if (accepted) return builder.take();
  // A refusal by the builder itself never reaches parse_error() and leaves no syntax message, so
  // it has to be looked for before that message is used.
  if (builder.too_deep()) {
    return Error("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels", ErrorKind::invalid_input);
  }
  if (!builder.duplicate().empty()) {
    if (repeated_key != nullptr) *repeated_key = true;
    return Error("duplicate field `" + builder.duplicate() + "`", ErrorKind::invalid_input);
  }
  // nlohmann reports the position in its own message; keep its wording, restate the place plainly.
  const std::string& what = builder.syntax_error();
  const auto at = what.find("parse error at line ");
  if (at != std::string::npos) {
    std::size_t line = 0, column = 0;
    if (std::sscanf(what.c_str() + at, "parse error at line %zu, column %zu", &line, &column) == 2) {
      return Error(strip_nlohmann_prefix(what) + " at line " + std::to_string(line) + " column " +
                   std::to_string(column), ErrorKind::invalid_input);
    }
  }
  return Error(strip_nlohmann_prefix(what), ErrorKind::invalid_input);
}

// Walks a text the parser has accepted (up to its first repeated key, where it
// stops) and notes where each value lies.
class PlaceScanner {
 public:
  // The parser passes over a leading byte-order mark; so does the walk.
  explicit PlaceScanner(std::string_view text) : text_(text), pos_(text.starts_with("\xEF\xBB\xBF") ? 3 : 0) {}

  // False where the walk stopped early: at a repeated key (then `repeated_key_last`) or
  // at anything unexpected.
  bool value(JsonTextPlace& out) {
    // On success `pos_` is left just past the value. Containers call back into this method for
    // their contents, one level of recursion per level of nesting.
    skip_blanks();
    if (pos_ >= text_.size()) return false;
    out.first = pos_;
    switch (text_[pos_]) {
      case '{': return object(out);
      case '[': return array(out);
      case '"': {
        const auto end = string_end(pos_);
        if (!end) return false;
        out.last = *end;
        pos_ = *end + 1;
        return true;
      }
      default: {
        // Numbers, true, false and null run up to a blank, a comma or a closing bracket. In `[12,
        // 3]` the first element gets first 1 and last 2. The spelling is not checked, as the
        // parser has already done so.
        while (pos_ < text_.size() && !is_blank(text_[pos_]) && text_[pos_] != ',' && text_[pos_] != ']' &&
               text_[pos_] != '}') {
          ++pos_;
        }
        if (pos_ == out.first) return false;
        out.last = pos_ - 1;
        return true;
      }
    }
  }

  std::optional<std::size_t> repeated_key_last() const { return repeated_key_last_; }

 private:
  static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  void skip_blanks() {
    while (pos_ < text_.size() && is_blank(text_[pos_])) ++pos_;
  }

  // The offset of the closing quote of the string opening at `open`.
  std::optional<std::size_t> string_end(std::size_t open) const {
    for (std::size_t i = open + 1; i < text_.size(); ++i) {
      // The byte after a backslash is skipped, so an escaped quote does not end the string: in
      // `"a\"b"` the closing quote is at offset 5. Bytes of multi-byte UTF-8 characters are all
      // above 0x7F and cannot be mistaken for either sign.
      if (text_[i] == '\\') {
        ++i;
      } else if (text_[i] == '"') {
        return i;
      }
    }
    return std::nullopt;
  }

  // Consumes `c` after blanks; at a closing bracket, notes it as the container's last byte.
  bool expect(char c) {
    skip_blanks();
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  bool closes(char c, JsonTextPlace& out) {
    skip_blanks();
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    // Records the bracket's own offset, then steps past it.
    out.last = pos_++;
    return true;
  }

  bool object(JsonTextPlace& out) {
    ++pos_;
    // An empty object has to be settled here, because the loop insists on a key at each turn, also
    // after a comma.
    if (closes('}', out)) return true;
    while (true) {
      skip_blanks();
      if (pos_ >= text_.size() || text_[pos_] != '"') return false;
      const auto key_last = string_end(pos_);
      if (!key_last) return false;
      const Json key = Json::parse(text_.substr(pos_, *key_last + 1 - pos_), nullptr, false);
      if (!key.is_string()) return false;
      const auto& name = key.get_ref<const std::string&>();
      for (const auto& member : out.members) {
        if (member.first == name) {
          // The walk meets keys in the same order as the parser, so this is the repeat at which
          // the parser stopped.
          repeated_key_last_ = *key_last;
          return false;
        }
      }
      pos_ = *key_last + 1;
      if (!expect(':')) return false;
      JsonTextPlace member;
      member.key_last = *key_last;
      const bool complete = value(member);
      out.members.emplace_back(name, std::move(member));
      if (!complete) return false;
      if (closes('}', out)) return true;
      if (!expect(',')) return false;
    }
  }

  bool array(JsonTextPlace& out) {
    ++pos_;
    // As with objects, `[]` is settled before the loop, which expects an element at each turn.
    if (closes(']', out)) return true;
    while (true) {
      JsonTextPlace element;
      const bool complete = value(element);
      out.elements.push_back(std::move(element));
      if (!complete) return false;
      if (closes(']', out)) return true;
      if (!expect(',')) return false;
    }
  }

  // Only a view: the text must outlive the scanner. Recorded offsets count from its first byte, a
  // byte-order mark included.
  std::string_view text_;
  std::size_t pos_;
  std::optional<std::size_t> repeated_key_last_;
};

}  // namespace

Result<Json> parse_json_strict(std::string_view text) { return parse_document(text, true); }

Result<PlacedJson> parse_json_strict_placed(std::string_view text) {
  bool repeated_key = false;
  auto parsed = parse_document(text, true, &repeated_key);
  // Walked only where the parser got through: its depth bound holds for the walk too.
  if (!parsed.ok() && !repeated_key) return std::move(parsed).error();
  PlaceScanner scanner(text);
  PlacedJson out;
  const bool complete = scanner.value(out.place);
  // After a repeated key the walk is expected to stop early too. It serves only to add the place
  // to the message, and the partial places are dropped.
  if (!parsed.ok()) {
    Error error = std::move(parsed).error();
    if (scanner.repeated_key_last()) {
      error.set_message(error.message() + text_position_suffix(text, *scanner.repeated_key_last()));
    }
    return error;
  }
  // The parser accepted the text, so the walk reaches its end.
  if (!complete) return Error("cannot place the values of a JSON text", ErrorKind::invalid_input);
  out.value = std::move(parsed).value();
  return out;
}

std::string text_position_suffix(std::string_view text, std::size_t offset) {
  // An offset past the end counts as the end of the text, which keeps the loop within bounds.
  offset = std::min(offset, text.size());
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(offset - line_start + 1);
}

Result<Json> parse_json(std::string_view text) { return parse_document(text, false); }

Result<std::string> read_file_capped(const std::filesystem::path& path, std::size_t cap_bytes,
                                     std::string_view too_large_message) {
  auto file = ZUVO_TRY(platform::open_read_only(path));
  // The extra byte tells a file of exactly the permitted size from a longer one without asking for
  // its size: with a cap of 10, 10 bytes pass and an 11th is refused, and no more than that is
  // read.
  std::string content = ZUVO_TRY(platform::read_up_to(file.get(), cap_bytes + 1));
  if (content.size() > cap_bytes) return Error(std::string(too_large_message), ErrorKind::invalid_input);
  return content;
}

std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    // The quotes and escapes come from the JSON text itself. Going through dump() keeps a string
    // with invalid UTF-8 from throwing while an error message is being built.
    case Json::value_t::string: return "string " + dump(value, -1);
    case Json::value_t::array: return "sequence";
    default: return "map";
  }
}

}  // namespace zuvo
