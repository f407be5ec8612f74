/*
 * Pins down the JSON side of three argument types: an audio effect, a caption canvas and a
 * response detail. Each is read from its accepted shapes, refused with exact messages, written
 * back and described by a schema. Records can be read from an object or from an array in field
 * order, and the compact text comparisons make the output order part of the contract.
 */
#include "video/args/audio_effect.h"

#include <gtest/gtest.h>

#include "video/args/caption_canvas.h"

namespace zuvo {
namespace {

// Reduces a read to one string, so a row that is unexpectedly accepted shows up as `<ok>` in the
// mismatch.
std::string read_failure(const Json& json) {
  const auto read = read_record<AudioEffect>(json);
  return read.ok() ? "<ok>" : read.error().single_line();
}

TEST(AudioEffectTest, ReadsObjectsAndArraysWithIntegersAsFloats) {
  const Json forms[] = {
      Json::parse(R"({"input_path":"fx/click.wav","start_seconds":2,"end_seconds":3,"gain_db":-12,"loop":true})"),
      Json::parse(R"(["fx/click.wav", 2, 3.0, -12])")};
  // Both forms must give the same effect: whole numbers become doubles, and the unknown `loop` key
  // in the object is ignored.
  for (const auto& form : forms) {
    const auto effect = read_record<AudioEffect>(form);
    ASSERT_TRUE(effect.ok()) << effect.error().single_line();
    EXPECT_EQ(effect->input_path, "fx/click.wav");
    EXPECT_EQ(effect->start_seconds, 2.0);
    EXPECT_EQ(effect->end_seconds, 3.0);
    EXPECT_EQ(effect->gain_db, -12.0);
  }
}

TEST(AudioEffectTest, ReaderRefusals) {
  const struct {
    const char* json;
    std::string message;
  } cases[] = {
      {R"(["a.wav", 1, 2])", "invalid length 3, expected struct AudioEffect with 4 elements"},
      {R"(["a.wav", 1, 2, -3, 0])", "invalid length 5, expected fewer elements in array"},
      {R"("a.wav")", "invalid type: string \"a.wav\", expected struct AudioEffect"},
      {R"({"input_path":"a.wav","start_seconds":1,"end_seconds":2})", "missing field `gain_db`"},
      {R"({"input_path":7,"start_seconds":1,"end_seconds":2,"gain_db":0})",
       "invalid type: integer `7`, expected a string"},
      {R"({"input_path":"a.wav","start_seconds":"1","end_seconds":2,"gain_db":0})",
       "invalid type: string \"1\", expected f64"},
  };
  // An array must have exactly four items, but the two ways of missing that differ in wording:
  // three items name the struct and its size, while five report that fewer were expected.
  for (const auto& c : cases) EXPECT_EQ(read_failure(Json::parse(c.json)), c.message) << c.json;
}

TEST(AudioEffectTest, ListsFailOnTheirFirstBadItemAndRefuseNull) {
  using Effects = std::vector<AudioEffect>;
  // The first item is valid and the second has three elements. The whole list is refused with that
  // item's own message, so no partial list comes back.
  const auto list = Codec<Effects>::read(Json::parse(R"([["a.wav",0,1,0],["b.wav",0,1]])"));
  ASSERT_FALSE(list.ok());
  EXPECT_EQ(list.error().message(), "invalid length 3, expected struct AudioEffect with 4 elements");
  // Null is not taken as an empty list; a caller with no effects must send `[]`, as the next check
  // shows.
  EXPECT_FALSE(Codec<Effects>::read(Json(nullptr)).ok());
  EXPECT_TRUE(Codec<Effects>::read(Json::array()).ok());
}

TEST(AudioEffectTest, WrittenInFieldOrderAndDescribedInItsSchema) {
  const AudioEffect effect{"fx/whoosh.mp3", 1.5, 2.0, -6.5};
  // The end time stays `2.0` in the text, so a whole-number double is not written as an integer.
  EXPECT_EQ(to_compact_json(write_record(effect)),
            R"({"input_path":"fx/whoosh.mp3","start_seconds":1.5,"end_seconds":2.0,"gain_db":-6.5})");

  SchemaDefs defs;
  // The schema call returns only a reference and places the full definition in `defs` under the
  // type's name, where the next check finds it.
  EXPECT_EQ(Codec<AudioEffect>::schema(defs), Json::parse(R"({"$ref":"#/$defs/AudioEffect"})"));
  EXPECT_EQ(defs.defs["AudioEffect"], Json::parse(R"({
    "type": "object",
    "properties": {
      "input_path": {"type": "string", "description": "Workspace-relative MP3, WAV, M4A, AAC or FLAC file. Never a URL."},
      "start_seconds": {"type": "number", "format": "double",
        "description": "Effect window on the final video timeline. Source audio starts at zero and is trimmed, not looped."},
      "end_seconds": {"type": "number", "format": "double"},
      "gain_db": {"type": "number", "format": "double",
        "description": "Gain in dB, between -60 and 0. Speech gain remains unchanged."}
    },
    "required": ["input_path", "start_seconds", "end_seconds", "gain_db"]
  })"));
}

TEST(CaptionCanvasTest, ReadsUnsignedIntegersOnly) {
  // By position the items are width, height and fps, so 1920 must land in the height.
  const auto canvas = read_record<CaptionCanvas>(Json::parse("[1080, 1920, 30]"));
  ASSERT_TRUE(canvas.ok());
  EXPECT_EQ(canvas->height.value, 1920u);

  const struct {
    const char* json;
    std::string message;
  } refusals[] = {
      {R"({"width":1080,"height":1920,"fps":30.0})", "invalid type: floating point `30.0`, expected u32"},
      {R"({"width":-2,"height":1920,"fps":30})", "invalid value: integer `-2`, expected u32"},
      {R"({"width":4294967296,"height":1920,"fps":30})", "invalid value: integer `4294967296`, expected u32"},
      {"[1080, 1920]", "invalid length 2, expected struct CaptionCanvas with 3 elements"},
      {"true", "invalid type: boolean `true`, expected struct CaptionCanvas"},
  };
  // The numeric rows sit just outside what u32 accepts: 30.0 is whole but still floating point, -2
  // is below zero, and 4294967296 is one more than the largest value, 4294967295.
  for (const auto& c : refusals) {
    const auto read = read_record<CaptionCanvas>(Json::parse(c.json));
    ASSERT_FALSE(read.ok()) << c.json;
    EXPECT_EQ(read.error().message(), c.message);
  }
  // As an optional field, null is no canvas.
  const auto absent = Codec<std::optional<CaptionCanvas>>::read(Json(nullptr));
  // The read itself succeeds, and the emptiness is in the optional, so null here differs from a
  // refused canvas.
  ASSERT_TRUE(absent.ok());
  EXPECT_FALSE(absent->has_value());
}

TEST(CaptionCanvasTest, GenericValueAndSchema) {
  // The plain JSON value sorts its keys, whereas the record written below keeps width, height and
  // fps in declared order.
  EXPECT_EQ(to_compact_json(caption_canvas_to_value(CaptionCanvas{1080, 1920, 30})),
            R"({"fps":30,"height":1920,"width":1080})");
  EXPECT_TRUE(caption_canvas_to_value(std::nullopt).is_null());
  EXPECT_EQ(to_compact_json(write_record(CaptionCanvas{1080, 1920, 30})), R"({"width":1080,"height":1920,"fps":30})");

  SchemaDefs defs;
  (void)Codec<CaptionCanvas>::schema(defs);
  // The minimum of 0 tells a client about the lower limit that the reader enforces; the upper one
  // is conveyed only by the `uint32` format.
  const Json u32 = Json::parse(R"({"type":"integer","format":"uint32","minimum":0})");
  EXPECT_EQ(defs.defs["CaptionCanvas"],
            (Json{{"type", "object"},
                  {"properties", {{"width", u32}, {"height", u32}, {"fps", u32}}},
                  {"required", {"width", "height", "fps"}}}));
}

TEST(CaptionResponseDetailTest, ExactWordsAndTheTaggedForm) {
  using Detail = CaptionResponseDetail;
  EXPECT_EQ(Codec<Detail>::read(Json("full")).value(), Detail::full);
  // The value may also be wrapped as an object with the word as its key and null as its content.
  EXPECT_EQ(Codec<Detail>::read(Json::parse(R"({"summary":null})")).value(), Detail::summary);
  // Matching is case-sensitive, so a capital letter makes the word unknown.
  EXPECT_EQ(Codec<Detail>::read(Json("Summary")).error().message(),
            "unknown variant `Summary`, expected `summary` or `full`");
  EXPECT_EQ(Codec<Detail>::read(Json(nullptr)).error().message(),
            "invalid type: null, expected string or map");
  // Writing uses the bare word, even though reading accepts the wrapped form too.
  EXPECT_EQ(to_compact_json(Codec<Detail>::write(Detail::summary)), R"("summary")");
  SchemaDefs defs;
  (void)Codec<Detail>::schema(defs);
  EXPECT_EQ(defs.defs["CaptionResponseDetail"], Json::parse(R"({"type":"string","enum":["summary","full"]})"));
}

}  // namespace
}  // namespace zuvo
