/*
 * Exercises a table-driven record layer: a struct lists its fields once in fields(), and reading,
 * writing and the JSON schema all follow from that list. The sample types cover defaults,
 * optionals, enumerations, nested and closed records, and tagged unions; the tests pass them
 * through read_record, write_record, record_schema and Codec. Messages and schemas are compared
 * exactly, so rewording a description or reordering a table here also changes the expected values
 * further down.
 */
#include "base/record.h"

#include <gtest/gtest.h>

namespace zuvo {
namespace {

enum class Quality { draft, standard };
enum class Side { left, right };

}  // namespace

// An explicit specialisation must stand in a namespace that encloses the template, which an
// unnamed namespace inside zuvo does not. That is why the unnamed namespace closes before these
// tables and opens again after them.
template <>
struct EnumInfo<Quality> {
  static constexpr std::string_view name = "Quality";
  // The order of the values is the order in which "unknown variant" messages and the schema list
  // them. The third member is a description; since both values have one, the schema gives each its
  // own constant instead of one plain list.
  static constexpr std::array values = {EnumValue<Quality>{Quality::draft, "draft", "Fast preview."},
                                        EnumValue<Quality>{Quality::standard, "standard", "Full export."}};
};

template <>
struct EnumInfo<Side> {
  static constexpr std::string_view name = "Side";
  // Without descriptions, the schema shrinks to a single enum list of "left" and "right".
  static constexpr std::array values = {EnumValue<Side>{Side::left, "left"}, EnumValue<Side>{Side::right, "right"}};
};

enum class Corner { top, bottom, centre };

template <>
struct EnumInfo<Corner> {
  static constexpr std::string_view name = "Corner";
  // Only bottom is described, so the schema has to mix both forms. It moves bottom behind top and
  // centre, although it is second here.
  static constexpr std::array values = {EnumValue<Corner>{Corner::top, "top"},
                                        EnumValue<Corner>{Corner::bottom, "bottom", "Along the lower edge."},
                                        EnumValue<Corner>{Corner::centre, "centre"}};
};

namespace {

struct Span {
  double start_seconds = 0;
  double end_seconds = 0;
  static constexpr std::string_view record_name = "Span";
  static constexpr std::string_view description = "A time range.";
  // Neither field is optional or has a default, so both must be present in the input and both
  // appear under "required" in the schema.
  static constexpr auto fields() {
    return std::tuple{field("start_seconds", &Span::start_seconds, "Start."),
                      field("end_seconds", &Span::end_seconds, "End.")};
  }
  // Compares the fields with each other, so it needs a Span whose fields have already been read.
  // Equal times are refused too: 2 to 2 fails just as 2 to 1 does.
  static Status validate(const Span& span) {
    if (span.end_seconds <= span.start_seconds) return Error("end_seconds must be after start_seconds");
    return {};
  }
};

// Attached to a single field through checked(), while Span::validate sees the whole record. Its
// message reaches the caller of read_record unchanged.
Status check_not_empty(const std::string& value) {
  if (value.empty()) return Error("input_path must not be empty");
  return {};
}

// Covers the ways a key can be absent: input_path and spans are required, limit, side and focus
// become empty optionals, and width, quality, loud and gain keep their member initialisers.
struct Sample {
  std::string input_path;
  U32 width{320};
  std::optional<Usize> limit;
  Quality quality = Quality::draft;
  std::optional<Side> side;
  std::vector<Span> spans;
  std::optional<Span> focus;
  bool loud = false;
  float gain = 0.5f;
  static constexpr std::string_view record_name = "Sample";
  // Both schema_default() and defaulted() let the key be left out, but only the first publishes
  // the value: the schema shows "default": 320 for width and no default for quality. An optional
  // member needs neither call.
  static constexpr auto fields() {
    return std::tuple{field("input_path", &Sample::input_path, "Workspace-relative video.").checked(check_not_empty),
                      field("width", &Sample::width, "Width in pixels.").schema_default(),
                      field("limit", &Sample::limit, "Optional limit."),
                      field("quality", &Sample::quality, "Render quality.").defaulted(),
                      field("side", &Sample::side, "Optional side."),
                      field("spans", &Sample::spans, "Ranges."),
                      field("focus", &Sample::focus, "Optional focus range."),
                      field("loud", &Sample::loud, "").defaulted(),
                      field("gain", &Sample::gain, "Gain.").defaulted()};
  }
};

struct Closed {
  std::string a;
  std::string b;
  std::string c;
  static constexpr std::string_view record_name = "Closed";
  // Makes an unknown key an error and puts "additionalProperties": false in the schema. Records
  // without this member, such as Sample, let extra keys through.
  static constexpr bool closed = true;
  static constexpr auto fields() {
    return std::tuple{field("a", &Closed::a, ""), field("b", &Closed::b, ""), field("c", &Closed::c, "")};
  }
};

// Folds success and failure into one string, so a case that reads when it should not shows up as
// "<ok>" against the expected message.
std::string read_error(const char* text) {
  const auto read = read_record<Sample>(Json::parse(text));
  return read.ok() ? std::string("<ok>") : read.error().message();
}

TEST(RecordTest, ReadsValuesAndDefaults) {
  // The input also has a key that Sample does not know, which must not fail the read, and an
  // integer 1 for start_seconds, which a double field accepts.
  const auto sample = read_record<Sample>(Json::parse(
      R"({"input_path": "a.mp4", "spans": [{"start_seconds": 1, "end_seconds": 2.5}], "side": "right", "extra": 1})"));
  ASSERT_TRUE(sample.ok()) << sample.error().message();
  EXPECT_EQ(sample->input_path, "a.mp4");
  EXPECT_EQ(sample->width, 320u);
  EXPECT_FALSE(sample->limit.has_value());
  EXPECT_EQ(sample->quality, Quality::draft);
  EXPECT_EQ(sample->side, Side::right);
  ASSERT_EQ(sample->spans.size(), 1u);
  EXPECT_EQ(sample->spans[0].end_seconds, 2.5);
}

TEST(RecordTest, ReaderMessages) {
  // When several required keys are absent, the first in the field table is named: {} reports
  // input_path, and spans is reported only once input_path is given. Integer fields go by the kind
  // of number and not only its value, so 2.0 is refused for width, while 4294967296 is the right
  // kind but one past the largest u32.
  const struct {
    const char* arguments;
    const char* message;
  } cases[] = {
      {R"({})", "missing field `input_path`"},
      {R"({"input_path": "a"})", "missing field `spans`"},
      // A wrong kind is found while reading entries, before the missing-field check.
      {R"({"width": "wide"})", "invalid type: string \"wide\", expected u32"},
      {R"({"input_path": 3, "spans": []})", "invalid type: integer `3`, expected a string"},
      {R"({"input_path": "a", "spans": [], "width": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"input_path": "a", "spans": [], "width": 4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"input_path": "a", "spans": [], "width": 1.5})", "invalid type: floating point `1.5`, expected u32"},
      {R"({"input_path": "a", "spans": [], "width": 2.0})", "invalid type: floating point `2.0`, expected u32"},
      {R"({"input_path": "a", "spans": [], "limit": true})", "invalid type: boolean `true`, expected usize"},
      {R"({"input_path": "a", "spans": {}})", "invalid type: map, expected a sequence"},
      {R"({"input_path": "a", "spans": [3]})", "invalid type: integer `3`, expected struct Span"},
      {R"({"input_path": "a", "spans": [{"start_seconds": 1}]})", "missing field `end_seconds`"},
      {R"({"input_path": "a", "spans": [{"start_seconds": 2, "end_seconds": 1}]})",
       "end_seconds must be after start_seconds"},
      {R"({"input_path": "a", "spans": [], "quality": "best"})",
       "unknown variant `best`, expected `draft` or `standard`"},
      {R"({"input_path": "a", "spans": [], "quality": null})", "invalid type: null, expected string or map"},
      {R"({"input_path": "a", "spans": [], "loud": "yes"})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"input_path": "a", "spans": [], "gain": "x"})", "invalid type: string \"x\", expected f32"},
      {R"({"input_path": "", "spans": []})", "input_path must not be empty"},
      // Entries are visited in byte order: "input_path" before "width".
      {R"({"width": "w", "input_path": 1})", "invalid type: integer `1`, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error(c.arguments), c.message) << c.arguments;
}

TEST(RecordTest, ClosedRecordsRefuseUnknownKeys) {
  const auto read = read_record<Closed>(Json::parse(R"({"a": "", "b": "", "c": "", "d": 1})"));
  ASSERT_FALSE(read.ok());
  // The wording depends on how many names are allowed: three read "one of", two are joined by
  // "or", as with draft and standard, and a single one stands alone, as with seats.
  EXPECT_EQ(read.error().message(), "unknown field `d`, expected one of `a`, `b`, `c`");
  EXPECT_EQ(read_record<Closed>(Json::parse("[]")).error().message(), "invalid type: sequence, expected struct Closed");
}

TEST(RecordTest, WritesInDeclarationOrder) {
  Sample sample;
  sample.input_path = "a.mp4";
  sample.spans = {Span{1, 2}};
  // The value stays in single precision up to the output; widened to a double it would print as
  // 33.33333206176758.
  sample.gain = 33.333332f;
  // All nine fields are written, including those still at their defaults, and an empty optional
  // becomes null instead of being left out.
  EXPECT_EQ(to_compact_json(write_record(sample)),
            R"({"input_path":"a.mp4","width":320,"limit":null,"quality":"draft","side":null,)"
            R"("spans":[{"start_seconds":1.0,"end_seconds":2.0}],"focus":null,"loud":false,"gain":33.333332})");
}

TEST(RecordTest, SchemaFollowsTheFieldTable) {
  const Json schema = record_schema<Sample>();
  EXPECT_EQ(schema["$schema"], "https://json-schema.org/draft/2020-12/schema");
  EXPECT_EQ(schema["type"], "object");
  // Optional members and those with a default drop out, which leaves two of the nine fields.
  EXPECT_EQ(schema["required"], Json::parse(R"(["input_path", "spans"])"));
  EXPECT_FALSE(schema.contains("additionalProperties"));
  const Json& properties = schema["properties"];
  EXPECT_EQ(properties["width"],
            Json::parse(R"({"type": "integer", "format": "uint32", "minimum": 0, "default": 320,
                            "description": "Width in pixels."})"));
  // An optional integer only widens "type" to a pair with null. An optional enumeration is a
  // reference and has no "type" to widen, so side below uses anyOf.
  EXPECT_EQ(properties["limit"], Json::parse(R"({"type": ["integer", "null"], "format": "uint", "minimum": 0,
                                                 "description": "Optional limit."})"));
  EXPECT_EQ(properties["quality"], Json::parse(R"({"$ref": "#/$defs/Quality", "description": "Render quality."})"));
  EXPECT_EQ(properties["side"], Json::parse(R"({"anyOf": [{"$ref": "#/$defs/Side"}, {"type": "null"}],
                                                "description": "Optional side."})"));
  EXPECT_EQ(properties["spans"]["items"], Json::parse(R"({"$ref": "#/$defs/Span"})"));
  EXPECT_EQ(properties["gain"]["format"], "float");
  // An empty description in the field table leaves the key out of the schema.
  EXPECT_FALSE(properties["loud"].contains("description"));
  // Each nested type is defined once, however many fields use it.
  EXPECT_EQ(schema["$defs"]["Span"],
            Json::parse(R"({"type": "object", "description": "A time range.",
                            "properties": {"start_seconds": {"type": "number", "format": "double", "description": "Start."},
                                           "end_seconds": {"type": "number", "format": "double", "description": "End."}},
                            "required": ["start_seconds", "end_seconds"]})"));
  // Index 1 is standard because oneOf follows the order of the values table.
  EXPECT_EQ(schema["$defs"]["Quality"]["oneOf"][1],
            Json::parse(R"({"type": "string", "const": "standard", "description": "Full export."})"));
  EXPECT_EQ(schema["$defs"]["Side"], Json::parse(R"({"type": "string", "enum": ["left", "right"]})"));
  EXPECT_EQ(record_schema<Closed>()["additionalProperties"], false);
  // Partly described values: the plain ones as one enumeration, then the described constants.
  EXPECT_EQ(Codec<Corner>::definition(),
            Json::parse(R"({"oneOf": [{"type": "string", "enum": ["top", "centre"]},
                                      {"type": "string", "const": "bottom", "description": "Along the lower edge."}]})"));
}

// The map form has the word as its only key and null as its value. The number of keys is checked
// apart from the names, so {} and a map of two valid words give the same message, and {"standard":
// 1} gets past the name but fails on its value.
TEST(RecordTest, EnumerationsReadAWordOrAOneKeyMap) {
  const struct {
    const char* json;
    const char* message;  // empty: reads as "standard"
  } cases[] = {
      {R"("standard")", ""},
      {R"({"standard": null})", ""},
      {R"("Standard")", "unknown variant `Standard`, expected `draft` or `standard`"},
      {R"({"best": null})", "unknown variant `best`, expected `draft` or `standard`"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"({"draft": null, "standard": null})", "invalid value: map, expected map with a single key"},
      {R"({"standard": 1})", "invalid type: integer `1`, expected unit variant"},
      {R"({"standard": "x"})", "invalid type: string \"x\", expected unit variant"},
      {"5", "invalid type: integer `5`, expected string or map"},
      {"null", "invalid type: null, expected string or map"},
      {"[\"draft\"]", "invalid type: sequence, expected string or map"},
  };
  for (const auto& c : cases) {
    const auto read = Codec<Quality>::read(Json::parse(c.json));
    if (*c.message == '\0') {
      ASSERT_TRUE(read.ok()) << c.json;
      EXPECT_EQ(read.value(), Quality::standard) << c.json;
    } else {
      ASSERT_FALSE(read.ok()) << c.json;
      EXPECT_EQ(read.error().message(), c.message) << c.json;
    }
  }
  // Optional: null is absence, the other kinds keep their messages.
  EXPECT_FALSE(Codec<std::optional<Quality>>::read(Json(nullptr)).value().has_value());
  EXPECT_EQ(Codec<std::optional<Quality>>::read(Json::parse("{}")).error().message(),
            "invalid value: map, expected map with a single key");
}

TEST(RecordTest, NarrowUnsignedIntegersStateTheirTypeBounds) {
  SchemaDefs defs;
  EXPECT_EQ(Codec<U8>::schema(defs), Json::parse(R"({"type":"integer","format":"uint8","minimum":0,"maximum":255})"));
  EXPECT_EQ(Codec<U16>::schema(defs),
            Json::parse(R"({"type":"integer","format":"uint16","minimum":0,"maximum":65535})"));
  EXPECT_EQ(Codec<std::optional<U8>>::schema(defs),
            Json::parse(R"({"type":["integer","null"],"format":"uint8","minimum":0,"maximum":255})"));
  // The wider unsigned types state no maximum and leave the range to "format". I16 states no
  // minimum, as a signed value may go below zero.
  EXPECT_FALSE(Codec<U32>::schema(defs).contains("maximum"));
  EXPECT_FALSE(Codec<U64>::schema(defs).contains("maximum"));
  EXPECT_FALSE(Codec<I16>::schema(defs).contains("minimum"));
}

// A union of two tagged cases and one internal case.
struct Walk {
  std::string route;
  Side side = Side::left;
  // This word selects the case: an object whose "mode" is "walk" is read as a Walk.
  static constexpr std::string_view tag = "walk";
  static constexpr std::string_view record_name = "Walk";
  static constexpr std::string_view description = "On foot.";
  static constexpr auto fields() {
    return std::tuple{field("route", &Walk::route, "Where."), field("side", &Walk::side, "").schema_default()};
  }
};

struct Ride {
  // The initialiser alone does not make the field optional in the schema: without schema_default()
  // or defaulted(), seats is still listed as required.
  U8 seats{1};
  static constexpr std::string_view tag = "ride";
  static constexpr std::string_view record_name = "Ride";
  static constexpr bool closed = true;
  static constexpr auto fields() { return std::tuple{field("seats", &Ride::seats, "")}; }
};

// With no tag and no field table, this case can be built in code but not chosen from JSON. It is
// left out of the messages and the schema, and writing it gives null.
struct Stay {
  std::string reason;
};

// A union names its cases, the key that holds the tag and, if wanted, a description. The order in
// Cases is the order of the words in error messages and of the oneOf entries in the schema.
struct Trip {
  using Cases = std::variant<Walk, Ride, Stay>;
  Cases value;
  static constexpr std::string_view union_name = "Trip";
  static constexpr std::string_view tag_field = "mode";
  static constexpr std::string_view description = "How to travel.";
};

// Puts the union inside a record, so that record_schema can be used on it and the union's own
// schema lands under "$defs".
struct Journey {
  Trip trip;
  static constexpr std::string_view record_name = "Journey";
  static constexpr auto fields() { return std::tuple{field("trip", &Journey::trip, "")}; }
};

struct NamedTrip {
  using Cases = std::variant<Walk>;
  Cases value;
  static constexpr std::string_view union_name = "NamedTrip";
  static constexpr std::string_view tag_field = "mode";
  // Replaces the phrase otherwise formed from union_name, so messages say Trip2 where they would
  // have said NamedTrip.
  static constexpr std::string_view expected_name = "internally tagged enum Trip2";
};

TEST(RecordTest, TaggedUnionsReadTheTagFirstThenTheCase) {
  // In the text the tag comes after route, so it need not be written first. Walk is not closed, so
  // the extra key passes.
  const auto walk = Codec<Trip>::read(Json::parse(R"({"route": "park", "mode": "walk", "extra": 1})"));
  ASSERT_TRUE(walk.ok()) << walk.error().message();
  ASSERT_TRUE(std::holds_alternative<Walk>(walk->value));
  EXPECT_EQ(std::get<Walk>(walk->value).route, "park");
  EXPECT_EQ(std::get<Walk>(walk->value).side, Side::left);
  // A closed case refuses other keys but not its tag.
  const auto ride = Codec<Trip>::read(Json::parse(R"({"mode": "ride", "seats": 3})"));
  ASSERT_TRUE(ride.ok()) << ride.error().message();
  EXPECT_EQ(std::get<Ride>(ride->value).seats, 3);

  // Once the tag has picked a case, the remaining errors are those of that case's own fields, such
  // as 300 for a u8 that ends at 255. The tag must match exactly, so "Walk" with a capital is
  // unknown.
  const struct {
    const char* json;
    const char* message;
  } cases[] = {
      {R"({"route": "park"})", "missing field `mode`"},
      {R"({"mode": 5})", "invalid type: integer `5`, expected variant identifier"},
      {R"({"mode": "Walk"})", "unknown variant `Walk`, expected `walk` or `ride`"},
      // The internal case has no tag: no word selects it.
      {R"({"mode": "stay", "reason": "rain"})", "unknown variant `stay`, expected `walk` or `ride`"},
      {R"({"mode": "walk"})", "missing field `route`"},
      {R"({"mode": "walk", "route": 1})", "invalid type: integer `1`, expected a string"},
      {R"({"mode": "ride", "seats": 300})", "invalid value: integer `300`, expected u8"},
      {R"({"mode": "ride", "wheels": 4})", "unknown field `wheels`, expected `seats`"},
      {R"(["walk", "park"])", "invalid type: sequence, expected internally tagged enum Trip"},
  };
  for (const auto& c : cases) {
    const auto read = Codec<Trip>::read(Json::parse(c.json));
    ASSERT_FALSE(read.ok()) << c.json;
    EXPECT_EQ(read.error().message(), c.message) << c.json;
  }
  EXPECT_EQ(Codec<NamedTrip>::read(Json(1)).error().message(), "invalid type: integer `1`, expected internally tagged enum Trip2");

  // The tag is written ahead of the case's fields, which keep their declaration order. The default
  // side is written out, and the extra key from the input is gone.
  EXPECT_EQ(to_compact_json(Codec<Trip>::write(walk.value())), R"({"mode":"walk","route":"park","side":"left"})");
  EXPECT_TRUE(Codec<Trip>::write(Trip{Stay{"rain"}}).is_null());
}

TEST(RecordTest, TaggedUnionSchemaListsTheTaggedCases) {
  const Json schema = record_schema<Journey>();
  EXPECT_EQ(schema["properties"]["trip"], Json::parse(R"({"$ref": "#/$defs/Trip"})"));
  // In each case the tag becomes a required property with a constant value, so one object cannot
  // match both entries. Stay has no entry, and only the closed Ride forbids additional properties.
  EXPECT_EQ(schema["$defs"]["Trip"], Json::parse(R"({
    "description": "How to travel.",
    "oneOf": [
      {"type": "object", "description": "On foot.",
       "properties": {"mode": {"type": "string", "const": "walk"},
                      "route": {"type": "string", "description": "Where."},
                      "side": {"$ref": "#/$defs/Side", "default": "left"}},
       "required": ["mode", "route"]},
      {"type": "object", "additionalProperties": false,
       "properties": {"mode": {"type": "string", "const": "ride"},
                      "seats": {"type": "integer", "format": "uint8", "minimum": 0, "maximum": 255}},
       "required": ["mode", "seats"]}]})"));
  // An enumeration used only inside a case is still collected in the outermost "$defs", where the
  // case's reference points.
  EXPECT_EQ(schema["$defs"]["Side"], Json::parse(R"({"type": "string", "enum": ["left", "right"]})"));
}

}  // namespace
}  // namespace zuvo
