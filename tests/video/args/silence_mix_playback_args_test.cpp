// The argument records of the silence, mix and playback tools: what their
// readers take and refuse, and the input schemas generated from them.
#include <gtest/gtest.h>

#include "video/args/mix_audio_args.h"
#include "video/args/silence_args.h"
#include "video/engine/tool_registry.h"
#include "video/playback/playback_args.h"

namespace zuvo {
namespace {

// Gives "<ok>" or the error as one line of text. The record type cannot be deduced from the JSON
// argument, so each call has to name it.
template <class R>
std::string read_failure(const char* json) {
  const auto read = read_record<R>(Json::parse(json));
  return read.ok() ? "<ok>" : read.error().single_line();
}

TEST(SilenceArgsTest, ReaderTakesAnyNumberAndAppliesNoDefault) {
  // The integer -40 becomes the double -40.0. The duration that was not sent stays empty, which
  // leaves the choice of a default to the code that uses the record.
  const auto detect = read_record<DetectSilenceArgs>(Json::parse(R"({"input_path":"a.mp4","noise_db":-40})"));
  ASSERT_TRUE(detect.ok());
  EXPECT_EQ(detect->noise_db, -40.0);
  EXPECT_FALSE(detect->minimum_duration_seconds.has_value());

  // Out-of-range values pass the reader; the operations refuse them.
  const auto remove = read_record<RemoveSilenceArgs>(Json::parse(
      R"({"input_path":"a.mp4","output_name":"b.mp4","audio_fade_ms":250,"minimum_duration_seconds":0.04,
          "padding_seconds":2.5,"quality":null,"noise_db":null})"));
  ASSERT_TRUE(remove.ok()) << remove.error().single_line();
  // 250 only has to fit a u16 here. The field is an optional around a small wrapper, hence the
  // arrow followed by `value`.
  EXPECT_EQ(remove->audio_fade_ms->value, 250);
  EXPECT_EQ(remove->padding_seconds, 2.5);
  // `quality` and `noise_db` were sent as explicit nulls, which read the same as leaving the keys
  // out.
  EXPECT_FALSE(remove->quality.has_value());
  EXPECT_FALSE(remove->noise_db.has_value());
}

TEST(SilenceArgsTest, IntegersBuiltInCodeReadLikeParsedOnes) {
  // Json(0) is stored as a signed integer, a parsed 0 as an unsigned one.
  const Json built = {{"input_path", "a.mp4"}, {"output_name", "b.mp4"}, {"audio_fade_ms", 0}};
  // The JSON library keeps signed and unsigned integers as separate kinds, so a reader that looked
  // for the unsigned kind alone would refuse this zero.
  const auto read = read_record<RemoveSilenceArgs>(built);
  ASSERT_TRUE(read.ok()) << read.error().single_line();
  EXPECT_EQ(read->audio_fade_ms->value, 0);
  // The accompanying fields are complete, so the error can come only from the fade value.
  const Json negative = {{"input_path", "a.mp4"}, {"output_name", "b.mp4"}, {"audio_fade_ms", -1}};
  EXPECT_EQ(read_record<RemoveSilenceArgs>(negative).error().message(), "invalid value: integer `-1`, expected u16");
  // One above 65535, the largest u16, and held as a signed number. The range check must therefore
  // work on the value, whichever integer kind stores it.
  const Json too_large = {{"input_path", "a.mp4"}, {"output_name", "b.mp4"}, {"audio_fade_ms", std::int64_t{65536}}};
  EXPECT_EQ(read_record<RemoveSilenceArgs>(too_large).error().message(),
            "invalid value: integer `65536`, expected u16");
}

// A string holding a number is not converted, and 5.0 is refused as a type error although it is a
// whole number. Integers of the right kind but outside 0 to 65535 are refused as values instead,
// so the wording tells a caller which mistake was made.
TEST(SilenceArgsTest, ReaderRefusals) {
  EXPECT_EQ(read_failure<DetectSilenceArgs>(R"({"input_path":"a.mp4","noise_db":"-40"})"),
            "invalid type: string \"-40\", expected f64");
  EXPECT_EQ(read_failure<DetectSilenceArgs>("{}"), "missing field `input_path`");
  const struct {
    const char* json;
    std::string message;
  } removal[] = {
      {R"({"input_path":"a.mp4"})", "missing field `output_name`"},
      {R"({"input_path":"a.mp4","output_name":"b.mp4","audio_fade_ms":-1})",
       "invalid value: integer `-1`, expected u16"},
      {R"({"input_path":"a.mp4","output_name":"b.mp4","audio_fade_ms":5.0})",
       "invalid type: floating point `5.0`, expected u16"},
      {R"({"input_path":"a.mp4","output_name":"b.mp4","audio_fade_ms":65536})",
       "invalid value: integer `65536`, expected u16"},
      {R"({"input_path":"a.mp4","output_name":"b.mp4","quality":"best"})",
       "unknown variant `best`, expected `draft` or `standard`"},
  };
  for (const auto& c : removal) EXPECT_EQ(read_failure<RemoveSilenceArgs>(c.json), c.message) << c.json;
}

TEST(SilenceArgsTest, SchemasStateNoDefaultsOrRanges) {
  // Takes a copy of the generated schema, so the checks below work on a local value.
  const Json detect = *input_schema_of<DetectSilenceArgs>();
  EXPECT_EQ(detect["required"], Json::array({"input_path"}));
  // The whole property is compared, so an added `minimum`, `maximum` or `default` key would fail
  // here. The range -100 to 0 and the default -35 are told to the client in the description alone.
  EXPECT_EQ(detect["properties"]["noise_db"],
            Json::parse(R"({"type":["number","null"],"format":"double",
              "description":"Audio level in dB below which audio counts as silence. Range: -100 to 0. Defaults to -35."})"));

  const Json remove = *input_schema_of<RemoveSilenceArgs>();
  EXPECT_EQ(remove["required"], Json::array({"input_path", "output_name"}));
  // The null in the type list mirrors the reader, which takes an explicit null for an optional
  // field.
  EXPECT_EQ(remove["properties"]["audio_fade_ms"]["type"], Json::array({"integer", "null"}));
  EXPECT_EQ(remove["properties"]["audio_fade_ms"]["format"], "uint16");
  EXPECT_EQ(remove["properties"]["padding_seconds"]["description"],
            "Seconds retained on each side of a removed silence. Range: 0 to 2. Defaults to 0.1.");
  EXPECT_EQ(remove["properties"]["quality"]["anyOf"][0], Json::parse(R"({"$ref":"#/$defs/RenderQuality"})"));
  // Walks all properties, so a field added later is covered without touching this test.
  // `audio_fade_ms` is left out of the `minimum` check because it is an unsigned integer, a type
  // whose lower bound can come from the type itself.
  for (const auto& [name, property] : remove["properties"].items()) {
    EXPECT_FALSE(property.contains("default")) << name;
    if (name != "audio_fade_ms") {
      EXPECT_FALSE(property.contains("minimum")) << name;
    }
  }
}

// Absent, null and empty are three separate cases: the first two are refused with different
// messages, and an empty list passes the reader. The unknown `x` in the accepted request shows
// that this record is open.
TEST(MixAudioArgsTest, EffectsAreRequiredButMayBeEmpty) {
  EXPECT_EQ(read_failure<MixAudioArgs>(R"({"input_path":"a.mp4","output_name":"b.mp4"})"),
            "missing field `audio_effects`");
  EXPECT_EQ(read_failure<MixAudioArgs>(R"({"input_path":"a.mp4","audio_effects":null,"output_name":"b.mp4"})"),
            "invalid type: null, expected a sequence");
  EXPECT_EQ(read_failure<MixAudioArgs>(R"({"input_path":"a.mp4","audio_effects":[],"output_name":"b.mp4","x":1})"),
            "<ok>");

  const Json schema = *input_schema_of<MixAudioArgs>();
  // `audio_effects` stands between the two names, so the order is not simply paths first and lists
  // last.
  EXPECT_EQ(schema["required"], Json::array({"input_path", "audio_effects", "output_name"}));
  EXPECT_EQ(schema["properties"]["audio_effects"]["items"], Json::parse(R"({"$ref":"#/$defs/AudioEffect"})"));
  // The `$ref` used for the items points into this same document, so it would lead nowhere without
  // the definition.
  EXPECT_TRUE(schema["$defs"].contains("AudioEffect"));
  // Agrees with the reader, which let the unknown `x` through above.
  EXPECT_FALSE(schema.contains("additionalProperties"));
}

TEST(PlaybackArgsTest, ClosedRecordRefusesOtherKeys) {
  // `quality` is a valid field of other tools, but this record refuses it even though both of its
  // own fields are present.
  EXPECT_EQ(read_failure<playback::Args>(R"({"input_path":"a.mp4","output_name":"b.mp4","quality":"draft"})"),
            "unknown field `quality`, expected `input_path` or `output_name`");
  EXPECT_EQ(read_failure<playback::Args>(R"({"output_name":"b.mp4"})"), "missing field `input_path`");

  const Json schema = *input_schema_of<playback::Args>();
  // Tells the client in advance what the reader enforces: a key other than the two listed is an
  // error.
  EXPECT_EQ(schema["additionalProperties"], false);
  EXPECT_FALSE(schema.contains("title"));
  // Comparing the full object shows that neither field carries a description.
  EXPECT_EQ(schema["properties"], Json::parse(R"({"input_path":{"type":"string"},"output_name":{"type":"string"}})"));
  EXPECT_EQ(schema["required"], Json::array({"input_path", "output_name"}));
}

}  // namespace
}  // namespace zuvo
