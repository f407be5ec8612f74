// One declaration per record: a field table that drives the record's reader,
// its writer and its JSON Schema (draft 2020-12).
//
//   struct ClipRange {
//     double start_seconds = 0;
//     double end_seconds = 0;
//     static constexpr std::string_view record_name = "ClipRange";
//     static constexpr auto fields() {
//       return std::tuple{field("start_seconds", &ClipRange::start_seconds, "Inclusive start."),
//                         field("end_seconds", &ClipRange::end_seconds, "Exclusive end.")};
//     }
//   };
//
// A record may also declare `static constexpr bool closed = true;` (unknown keys
// are refused), `static constexpr bool sequence_form = true;` (also read from an
// array of its fields in declaration order), `static constexpr std::string_view
// description`, and `static Status validate(const R&)` for checks across fields.
//
// An internally tagged union (see `DeclaredUnion` below) is a struct holding a
// `std::variant` of records, each case naming itself in one tag member.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace zuvo {

template <std::size_t N>
struct FixedString {
  char text[N]{};
  constexpr FixedString(const char (&value)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = value[i];
  }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

// Integer widths are part of the type: each has its reader name and schema format.
template <class Rep, FixedString Name, FixedString Format>
struct Integer {
  using rep = Rep;
  Rep value{};
  constexpr Integer() = default;
  constexpr Integer(Rep v) : value(v) {}
  constexpr operator Rep() const { return value; }
  static constexpr std::string_view name() { return Name.view(); }
  static constexpr std::string_view format() { return Format.view(); }
};

using U8 = Integer<std::uint8_t, "u8", "uint8">;
using U16 = Integer<std::uint16_t, "u16", "uint16">;
using U32 = Integer<std::uint32_t, "u32", "uint32">;
using U64 = Integer<std::uint64_t, "u64", "uint64">;
using Usize = Integer<std::uint64_t, "usize", "uint">;
using I16 = Integer<std::int16_t, "i16", "int16">;
using I32 = Integer<std::int32_t, "i32", "int32">;
using I64 = Integer<std::int64_t, "i64", "int64">;

// Enumerations: one table of (value, snake_case word, optional description).
template <class E>
struct EnumValue {
  E value;
  std::string_view word;
  std::string_view description = {};
};

// Specialise with `static constexpr std::string_view name` and `static constexpr std::array values`.
template <class E>
struct EnumInfo;

template <class E>
concept DeclaredEnum = std::is_enum_v<E> && requires { EnumInfo<E>::values; };

template <class R>
concept DeclaredRecord = requires {
  R::fields();
  R::record_name;
};

enum class Presence : std::uint8_t { required, optional, defaulted };

// Where a reading failed, so that the reader of text can name its line and column:
// the member keys and element indices from the value given down to the value the
// failure concerns (gathered innermost first, as the failure travels up), and which
// point of that value. Readers of parsed values pass none.
struct ReadTrail {
  using Step = std::variant<std::string, std::size_t>;
  enum class Point : std::uint8_t { value_last, key_last, value_first };
  std::vector<Step> steps;
  Point point = Point::value_last;
  // A sequence form with more elements than the record has fields.
  bool trailing_elements = false;
};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class R, class M>
struct Field {
  using record_type = R;
  using member_type = M;

  std::string_view name;
  M R::*member;
  std::string_view description;
  Presence presence;
  bool default_in_schema = false;
  Status (*check)(const M&) = nullptr;
  bool omit_when_absent = false;

  // Absent: the member keeps the value the record's initialiser gives it.
  constexpr Field defaulted() const {
    Field out = *this;
    out.presence = Presence::defaulted;
    return out;
  }
  // As `defaulted`, and the schema states the default with the "default" keyword.
  constexpr Field schema_default() const {
    Field out = defaulted();
    out.default_in_schema = true;
    return out;
  }
  // An optional member whose key the writer leaves out, instead of writing null, when it is absent.
  constexpr Field omitted_when_absent() const {
    static_assert(is_optional<M>::value, "only an optional member can be left out");
    Field out = *this;
    out.omit_when_absent = true;
    return out;
  }
  // A check of this field's value, run as part of the reading.
  constexpr Field checked(Status (*fn)(const M&)) const {
    Field out = *this;
    out.check = fn;
    return out;
  }
};

template <class R, class M>
constexpr Field<R, M> field(std::string_view name, M R::*member, std::string_view description) {
  return Field<R, M>{name, member, description, is_optional<M>::value ? Presence::optional : Presence::required};
}

namespace record_detail {

Error invalid_type(const Json& found, std::string_view expected);
Error invalid_value(const Json& found, std::string_view expected);
// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string expected_names(const std::vector<std::string_view>& names);

template <class F, class Tuple, std::size_t... I>
void for_each_indexed(const Tuple& tuple, F&& f, std::index_sequence<I...>) {
  (f(std::get<I>(tuple), I), ...);
}

template <class Tuple, class F>
void for_each_field(const Tuple& tuple, F&& f) {
  for_each_indexed(tuple, std::forward<F>(f), std::make_index_sequence<std::tuple_size_v<Tuple>>{});
}

template <class R>
constexpr bool is_closed() {
  if constexpr (requires { R::closed; }) {
    return R::closed;
  } else {
    return false;
  }
}

}  // namespace record_detail

// Collected "$defs" of one schema.
struct SchemaDefs {
  Json defs = Json::object();
};

template <class T>
struct Codec;

template <>
struct Codec<std::string> {
  static std::string expected() { return "a string"; }
  static Result<std::string> read(const Json& json, ReadTrail* = nullptr) {
    if (!json.is_string()) return record_detail::invalid_type(json, expected());
    return json.get<std::string>();
  }
  static OrderedJson write(const std::string& value) { return value; }
  static Json schema(SchemaDefs&) { return {{"type", "string"}}; }
};

template <>
struct Codec<bool> {
  static std::string expected() { return "a boolean"; }
  static Result<bool> read(const Json& json, ReadTrail* = nullptr) {
    if (!json.is_boolean()) return record_detail::invalid_type(json, expected());
    return json.get<bool>();
  }
  static OrderedJson write(bool value) { return value; }
  static Json schema(SchemaDefs&) { return {{"type", "boolean"}}; }
};

template <>
struct Codec<double> {
  static std::string expected() { return "f64"; }
  static Result<double> read(const Json& json, ReadTrail* = nullptr) {
    if (!json.is_number()) return record_detail::invalid_type(json, expected());
    return json.get<double>();
  }
  static OrderedJson write(double value) { return value; }
  static Json schema(SchemaDefs&) { return {{"format", "double"}, {"type", "number"}}; }
};

template <>
struct Codec<float> {
  static std::string expected() { return "f32"; }
  static Result<float> read(const Json& json, ReadTrail* = nullptr) {
    if (!json.is_number()) return record_detail::invalid_type(json, expected());
    return static_cast<float>(json.get<double>());
  }
  static OrderedJson write(float value) { return json_f32(value); }
  static Json schema(SchemaDefs&) { return {{"format", "float"}, {"type", "number"}}; }
};

template <class Rep, FixedString Name, FixedString Format>
struct Codec<Integer<Rep, Name, Format>> {
  using T = Integer<Rep, Name, Format>;
  static std::string expected() { return std::string(Name.view()); }
  static Result<T> read(const Json& json, ReadTrail* = nullptr) {
    if (json.is_number_unsigned()) {
      const auto value = json.get<std::uint64_t>();
      if (value > static_cast<std::uint64_t>(std::numeric_limits<Rep>::max())) {
        return record_detail::invalid_value(json, expected());
      }
      return T(static_cast<Rep>(value));
    }
    if (json.is_number_integer()) {
      const auto value = json.get<std::int64_t>();
      if constexpr (std::is_unsigned_v<Rep>) {
        // A value built in code (Json(5)) is stored signed even when it is not negative.
        if (value < 0 ||
            static_cast<std::uint64_t>(value) > static_cast<std::uint64_t>(std::numeric_limits<Rep>::max())) {
          return record_detail::invalid_value(json, expected());
        }
        return T(static_cast<Rep>(value));
      } else {
        if (value < static_cast<std::int64_t>(std::numeric_limits<Rep>::min()) ||
            value > static_cast<std::int64_t>(std::numeric_limits<Rep>::max())) {
          return record_detail::invalid_value(json, expected());
        }
        return T(static_cast<Rep>(value));
      }
    }
    return record_detail::invalid_type(json, expected());
  }
  static OrderedJson write(const T& value) { return value.value; }
  static Json schema(SchemaDefs&) {
    Json out = {{"format", std::string(Format.view())}, {"type", "integer"}};
    if constexpr (std::is_unsigned_v<Rep>) {
      out["minimum"] = 0;
      // The narrow widths state their type's bound; 32 and 64 bits leave it to the format.
      if constexpr (sizeof(Rep) <= 2) out["maximum"] = std::numeric_limits<Rep>::max();
    }
    return out;
  }
};

template <class T>
struct Codec<std::optional<T>> {
  static std::string expected() { return Codec<T>::expected(); }
  static Result<std::optional<T>> read(const Json& json, ReadTrail* trail = nullptr) {
    if (json.is_null()) return std::optional<T>();
    auto inner = Codec<T>::read(json, trail);
    if (!inner.ok()) return std::move(inner).error();
    return std::optional<T>(std::move(inner).value());
  }
  static OrderedJson write(const std::optional<T>& value) {
    if (!value) return nullptr;
    return Codec<T>::write(*value);
  }
  static Json schema(SchemaDefs& defs) {
    Json inner = Codec<T>::schema(defs);
    if (inner.contains("type") && inner["type"].is_string()) {
      inner["type"] = Json::array({inner["type"], "null"});
      return inner;
    }
    for (const char* key : {"$ref", "allOf", "anyOf", "oneOf", "if"}) {
      if (inner.contains(key)) return {{"anyOf", Json::array({inner, {{"type", "null"}}})}};
    }
    if (inner.contains("enum")) {
      inner["enum"].push_back(nullptr);
      return inner;
    }
    if (inner.contains("const")) {
      Json value = inner["const"];
      inner.erase("const");
      inner["enum"] = Json::array({value, nullptr});
      return inner;
    }
    return inner;
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static std::string expected() { return "a sequence"; }
  static Result<std::vector<T>> read(const Json& json, ReadTrail* trail = nullptr) {
    if (!json.is_array()) return record_detail::invalid_type(json, expected());
    std::vector<T> out;
    out.reserve(json.size());
    for (std::size_t index = 0; index < json.size(); ++index) {
      auto value = Codec<T>::read(json[index], trail);
      if (!value.ok()) {
        if (trail != nullptr) trail->steps.emplace_back(index);
        return std::move(value).error();
      }
      out.push_back(std::move(value).value());
    }
    return out;
  }
  static OrderedJson write(const std::vector<T>& values) {
    OrderedJson out = OrderedJson::array();
    for (const auto& value : values) out.push_back(Codec<T>::write(value));
    return out;
  }
  static Json schema(SchemaDefs& defs) { return {{"items", Codec<T>::schema(defs)}, {"type", "array"}}; }
};

template <DeclaredEnum E>
constexpr std::string_view enum_word(E value) {
  for (const auto& entry : EnumInfo<E>::values) {
    if (entry.value == value) return entry.word;
  }
  return {};
}

template <DeclaredEnum E>
constexpr std::optional<E> enum_from_word(std::string_view word) {
  for (const auto& entry : EnumInfo<E>::values) {
    if (entry.word == word) return entry.value;
  }
  return std::nullopt;
}

template <DeclaredEnum E>
std::vector<std::string_view> enum_words() {
  std::vector<std::string_view> words;
  for (const auto& entry : EnumInfo<E>::values) words.push_back(entry.word);
  return words;
}

template <DeclaredEnum E>
struct Codec<E> {
  static std::string expected() { return "string or map"; }
  static Result<E> read(const Json& json, ReadTrail* trail = nullptr) {
    if (json.is_string()) return read_word(json.get_ref<const std::string&>());
    // A unit variant may also come in its tagged form {"draft": null}.
    if (json.is_object()) {
      if (json.size() != 1) return record_detail::invalid_value(json, "map with a single key");
      if (!json.begin().value().is_null()) {
        if (trail != nullptr) trail->steps.emplace_back(json.begin().key());
        return record_detail::invalid_type(json.begin().value(), "unit variant");
      }
      return read_word(json.begin().key());
    }
    return record_detail::invalid_type(json, expected());
  }
  static Result<E> read_word(const std::string& word) {
    if (const auto value = enum_from_word<E>(word)) return *value;
    return Error("unknown variant `" + word + "`, expected " + record_detail::expected_names(enum_words<E>()),
                 ErrorKind::invalid_input);
  }
  static OrderedJson write(E value) { return std::string(enum_word(value)); }
  static Json schema(SchemaDefs& defs) {
    const std::string name(EnumInfo<E>::name);
    if (!defs.defs.contains(name)) defs.defs[name] = definition();
    return {{"$ref", "#/$defs/" + name}};
  }
  static Json definition() {
    Json undescribed = Json::array();
    Json described = Json::array();
    for (const auto& entry : EnumInfo<E>::values) {
      if (entry.description.empty()) {
        undescribed.push_back(entry.word);
      } else {
        described.push_back({{"const", entry.word}, {"description", entry.description}, {"type", "string"}});
      }
    }
    Json out = Json::object();
    if (!described.empty()) {
      // Partly described: the plain values as one enumeration, then one constant per described value.
      Json one_of = Json::array();
      if (!undescribed.empty()) one_of.push_back({{"enum", std::move(undescribed)}, {"type", "string"}});
      for (auto& entry : described) one_of.push_back(std::move(entry));
      out["oneOf"] = std::move(one_of);
    } else {
      out["type"] = "string";
      out["enum"] = enum_words<E>();
    }
    if constexpr (requires { EnumInfo<E>::description; }) out["description"] = EnumInfo<E>::description;
    return out;
  }
};

// Reads a record from a JSON object: entries in the object's key order, the
// first failure wins, then the first missing required field, then the record's
// own checks.
namespace record_detail {

template <class R>
constexpr bool has_sequence_form() {
  if constexpr (requires { R::sequence_form; }) {
    return R::sequence_form;
  } else {
    return false;
  }
}

// The positional form [a, b] of a record that declares `sequence_form`.
template <DeclaredRecord R>
Result<R> read_record_sequence(const Json& json, ReadTrail* trail) {
  constexpr auto fields = R::fields();
  constexpr std::size_t count = std::tuple_size_v<decltype(fields)>;
  if (json.size() > count && trail != nullptr) {
    trail->steps.emplace_back(count);
    trail->point = ReadTrail::Point::value_first;
    trail->trailing_elements = true;
  }
  if (json.size() < count) {
    return Error("invalid length " + std::to_string(json.size()) + ", expected struct " + std::string(R::record_name) +
                     " with " + std::to_string(count) + " elements",
                 ErrorKind::invalid_input);
  }
  if (json.size() > count) {
    return Error("invalid length " + std::to_string(json.size()) + ", expected fewer elements in array",
                 ErrorKind::invalid_input);
  }
  R record{};
  std::optional<Error> failure;
  for_each_field(fields, [&](const auto& f, std::size_t index) {
    if (failure) return;
    using M = typename std::remove_cvref_t<decltype(f)>::member_type;
    auto read = Codec<M>::read(json[index], trail);
    if (!read.ok()) {
      if (trail != nullptr) trail->steps.emplace_back(index);
      failure = std::move(read).error();
      return;
    }
    // A field's own check holds in both forms.
    if (f.check != nullptr) {
      if (auto checked = f.check(read.value()); !checked.ok()) {
        if (trail != nullptr) trail->steps.emplace_back(index);
        failure = std::move(checked).error();
        return;
      }
    }
    record.*(f.member) = std::move(read).value();
  });
  if (failure) return std::move(*failure);
  if constexpr (requires { R::validate(record); }) {
    if (auto valid = R::validate(record); !valid.ok()) return std::move(valid).error();
  }
  return record;
}

// The object form; `tag` names a key that belongs to an enclosing union and is skipped.
template <DeclaredRecord R>
Result<R> read_record_object(const Json& json, ReadTrail* trail, std::string_view tag = {}) {
  constexpr auto fields = R::fields();
  constexpr std::size_t count = std::tuple_size_v<decltype(fields)>;
  R record{};
  std::array<bool, count> seen{};
  for (const auto& [key, value] : json.items()) {
    if (!tag.empty() && key == tag) continue;
    bool matched = false;
    std::optional<Error> failure;
    for_each_field(fields, [&](const auto& f, std::size_t index) {
      if (matched || f.name != key) return;
      matched = true;
      seen[index] = true;
      using M = typename std::remove_cvref_t<decltype(f)>::member_type;
      auto read = Codec<M>::read(value, trail);
      if (!read.ok()) {
        if (trail != nullptr) trail->steps.emplace_back(key);
        failure = std::move(read).error();
        return;
      }
      if (f.check != nullptr) {
        if (auto checked = f.check(read.value()); !checked.ok()) {
          if (trail != nullptr) trail->steps.emplace_back(key);
          failure = std::move(checked).error();
          return;
        }
      }
      record.*(f.member) = std::move(read).value();
    });
    if (failure) return std::move(*failure);
    if (!matched && is_closed<R>()) {
      std::vector<std::string_view> names;
      for_each_field(fields, [&](const auto& f, std::size_t) { names.push_back(f.name); });
      if (trail != nullptr) {
        trail->steps.emplace_back(key);
        trail->point = ReadTrail::Point::key_last;
      }
      return Error("unknown field `" + key + "`, expected " + expected_names(names), ErrorKind::invalid_input);
    }
  }
  std::optional<std::string_view> missing;
  for_each_field(fields, [&](const auto& f, std::size_t index) {
    if (!missing && f.presence == Presence::required && !seen[index]) missing = f.name;
  });
  if (missing) return Error("missing field `" + std::string(*missing) + "`", ErrorKind::invalid_input);
  if constexpr (requires { R::validate(record); }) {
    if (auto valid = R::validate(record); !valid.ok()) return std::move(valid).error();
  }
  return record;
}

}  // namespace record_detail

template <DeclaredRecord R>
Result<R> read_record(const Json& json, ReadTrail* trail = nullptr) {
  using namespace record_detail;
  if constexpr (has_sequence_form<R>()) {
    if (json.is_array()) return read_record_sequence<R>(json, trail);
  }
  if (!json.is_object()) {
    // Appended, not "struct " + std::string(...): g++ 12 warns falsely (-Warray-bounds) on that
    // sum once inlined into some callers.
    std::string expected = "struct ";
    expected += R::record_name;
    return invalid_type(json, expected);
  }
  return read_record_object<R>(json, trail);
}

namespace record_detail {

// Ends a reading error with the line and column the trail leads to in `text`; a
// sequence form with too many elements becomes "trailing characters".
void place_read_error(Error& error, std::string_view text, const JsonTextPlace& place, ReadTrail trail);

}  // namespace record_detail

// Reads a record from JSON text: syntax errors as parse_json_strict gives them, and
// every other error followed by " at line L column C", where the reading found it.
template <DeclaredRecord R>
Result<R> read_record_text(std::string_view text) {
  auto parsed = ZUVO_TRY(parse_json_strict_placed(text));
  ReadTrail trail;
  auto record = read_record<R>(parsed.value, &trail);
  if (record.ok()) return record;
  Error error = std::move(record).error();
  record_detail::place_read_error(error, text, parsed.place, std::move(trail));
  return error;
}

// Writes a record member by member in declaration order.
template <DeclaredRecord R>
OrderedJson write_record(const R& record) {
  OrderedJson out = OrderedJson::object();
  record_detail::for_each_field(R::fields(), [&](const auto& f, std::size_t) {
    using M = typename std::remove_cvref_t<decltype(f)>::member_type;
    if constexpr (is_optional<M>::value) {
      if (f.omit_when_absent && !(record.*(f.member)).has_value()) return;
    }
    out[std::string(f.name)] = Codec<M>::write(record.*(f.member));
  });
  return out;
}

namespace record_detail {

template <DeclaredRecord R>
Json object_schema(SchemaDefs& defs) {
  Json properties = Json::object();
  Json required = Json::array();
  const R defaults{};
  for_each_field(R::fields(), [&](const auto& f, std::size_t) {
    using M = typename std::remove_cvref_t<decltype(f)>::member_type;
    Json property = Codec<M>::schema(defs);
    if (!f.description.empty()) property["description"] = f.description;
    if (f.default_in_schema) property["default"] = Json(Codec<M>::write(defaults.*(f.member)));
    properties[std::string(f.name)] = std::move(property);
    if (f.presence == Presence::required) required.push_back(f.name);
  });
  Json out = {{"type", "object"}};
  if (!properties.empty()) out["properties"] = std::move(properties);
  if (!required.empty()) out["required"] = std::move(required);
  if constexpr (is_closed<R>()) out["additionalProperties"] = false;
  return out;
}

}  // namespace record_detail

template <DeclaredRecord R>
struct Codec<R> {
  static std::string expected() { return "struct " + std::string(R::record_name); }
  static Result<R> read(const Json& json, ReadTrail* trail = nullptr) { return read_record<R>(json, trail); }
  static OrderedJson write(const R& value) { return write_record(value); }
  static Json schema(SchemaDefs& defs) {
    const std::string name(R::record_name);
    if (!defs.defs.contains(name)) {
      defs.defs[name] = Json::object();  // placeholder against recursion
      Json definition = record_detail::object_schema<R>(defs);
      if constexpr (requires { R::description; }) definition["description"] = R::description;
      defs.defs[name] = std::move(definition);
    }
    return {{"$ref", "#/$defs/" + name}};
  }
};

// An internally tagged union: a struct holding `Cases value`, a `std::variant` of
// records, and naming the union and its tag member:
//
//   struct ReviewAction {
//     using Cases = std::variant<Detect, Propose, EmptyReview>;
//     Cases value;
//     static constexpr std::string_view union_name = "ReviewAction";
//     static constexpr std::string_view tag_field = "action";
//   };
//
// Each case that declares `static constexpr std::string_view tag` is read from an
// object whose tag member names it, its fields beside the tag, and is published
// as one entry of the definition's "oneOf". Cases without a tag are internal:
// built in code only, never read or published. A union may declare `description`
// and `expected_name` (what a value that is no object is refused with).
template <class U>
concept DeclaredUnion = requires(const U& u) {
  U::union_name;
  U::tag_field;
  typename U::Cases;
  u.value;
};

template <class C>
concept TaggedCase = DeclaredRecord<C> && requires { C::tag; };

namespace record_detail {

template <class Variant, class F, std::size_t... I>
void for_each_alternative(F&& f, std::index_sequence<I...>) {
  (f(std::type_identity<std::variant_alternative_t<I, Variant>>{}), ...);
}

template <class Variant, class F>
void for_each_alternative(F&& f) {
  for_each_alternative<Variant>(std::forward<F>(f), std::make_index_sequence<std::variant_size_v<Variant>>{});
}

}  // namespace record_detail

template <DeclaredUnion U>
struct Codec<U> {
  using Cases = typename U::Cases;

  static std::string expected() {
    if constexpr (requires { U::expected_name; }) {
      return std::string(U::expected_name);
    } else {
      return "internally tagged enum " + std::string(U::union_name);
    }
  }

  static std::vector<std::string_view> tags() {
    std::vector<std::string_view> out;
    record_detail::for_each_alternative<Cases>([&]<class C>(std::type_identity<C>) {
      if constexpr (TaggedCase<C>) out.push_back(C::tag);
    });
    return out;
  }

  // The tag first, then the named case's fields from the same object.
  static Result<U> read(const Json& json, ReadTrail* trail = nullptr) {
    if (!json.is_object()) return record_detail::invalid_type(json, expected());
    const std::string tag_field(U::tag_field);
    const auto tag = json.find(tag_field);
    if (tag == json.end()) return Error("missing field `" + tag_field + "`", ErrorKind::invalid_input);
    if (!tag->is_string()) {
      if (trail != nullptr) trail->steps.emplace_back(tag_field);
      return record_detail::invalid_type(*tag, "variant identifier");
    }
    const std::string& word = tag->template get_ref<const std::string&>();
    std::optional<Result<U>> out;
    record_detail::for_each_alternative<Cases>([&]<class C>(std::type_identity<C>) {
      if constexpr (TaggedCase<C>) {
        if (out || C::tag != word) return;
        auto read = record_detail::read_record_object<C>(json, trail, U::tag_field);
        if (!read.ok()) {
          out.emplace(std::move(read).error());
        } else {
          out.emplace(U{Cases(std::in_place_type<C>, std::move(read).value())});
        }
      }
    });
    if (!out) {
      if (trail != nullptr) trail->steps.emplace_back(tag_field);
      return Error("unknown variant `" + word + "`, expected " + record_detail::expected_names(tags()),
                   ErrorKind::invalid_input);
    }
    return std::move(*out);
  }

  // The tag first, then the case's members; an internal case writes null.
  static OrderedJson write(const U& union_value) {
    return std::visit(
        [](const auto& selected) -> OrderedJson {
          using C = std::remove_cvref_t<decltype(selected)>;
          if constexpr (TaggedCase<C>) {
            OrderedJson out = OrderedJson::object();
            out[std::string(U::tag_field)] = std::string(C::tag);
            OrderedJson fields = write_record(selected);
            for (auto& [key, value] : fields.items()) out[key] = std::move(value);
            return out;
          } else {
            return nullptr;
          }
        },
        union_value.value);
  }

  static Json schema(SchemaDefs& defs) {
    const std::string name(U::union_name);
    if (!defs.defs.contains(name)) {
      defs.defs[name] = Json::object();  // placeholder against recursion
      Json one_of = Json::array();
      record_detail::for_each_alternative<Cases>([&]<class C>(std::type_identity<C>) {
        if constexpr (TaggedCase<C>) one_of.push_back(case_schema<C>(defs));
      });
      Json definition = {{"oneOf", std::move(one_of)}};
      if constexpr (requires { U::description; }) definition["description"] = U::description;
      defs.defs[name] = std::move(definition);
    }
    return {{"$ref", "#/$defs/" + name}};
  }

  // The case's object schema with the tag held constant and required first.
  template <class C>
  static Json case_schema(SchemaDefs& defs) {
    Json out = record_detail::object_schema<C>(defs);
    const std::string tag_field(U::tag_field);
    out["properties"][tag_field] = {{"const", C::tag}, {"type", "string"}};
    Json required = Json::array({tag_field});
    if (out.contains("required")) {
      for (auto& entry : out["required"]) required.push_back(std::move(entry));
    }
    out["required"] = std::move(required);
    if constexpr (requires { C::description; }) out["description"] = C::description;
    return out;
  }
};

// The "$defs" entries that a schema using these types carries, each nested type
// included once: what a tool's input schema takes over for its own definitions.
template <class... T>
Json schema_definitions() {
  SchemaDefs defs;
  (Codec<T>::schema(defs), ...);
  return std::move(defs.defs);
}

// A written value as a generic one: object keys in byte order, a number that is
// not finite as null (as the writers print it).
Json to_generic_value(const OrderedJson& written);

// The generic value of anything the mechanism writes (a record, a list, an optional).
template <class T>
Json generic_value_of(const T& value) {
  return to_generic_value(Codec<T>::write(value));
}

inline constexpr std::string_view kJsonSchemaDraft = "https://json-schema.org/draft/2020-12/schema";

// The schema of a whole argument record, nested types under "$defs".
template <DeclaredRecord R>
Json record_schema() {
  SchemaDefs defs;
  Json out = record_detail::object_schema<R>(defs);
  out["$schema"] = kJsonSchemaDraft;
  if constexpr (requires { R::description; }) out["description"] = R::description;
  if (!defs.defs.empty()) out["$defs"] = std::move(defs.defs);
  return out;
}

}  // namespace zuvo
