// The finishing render's argument record: the nested caption request in both forms, and its schema.
#include "video/args/finish_args.h"

#include <gtest/gtest.h>

#include "base/record.h"

namespace zuvo {
namespace {

// Checks that a caption request nested in a finishing record is read and published just as it is
// on its own. The tests wrap one small request in FinishArgs, read it as an object and as a
// positional array, and compare the two by writing them back with write_record. Refusals are
// compared as text through finish_args_outcome, and the schema test compares the nested
// definitions with those of RenderCaptionsArgs alone.
Json caption_request() {
  return Json::parse(R"({"input_path":"in.mp4","creative_prompt":"bold","avoid_regions":[],"output_name":"out.mp4",
                         "playback_speed":1.5,"cues":[{"start_seconds":0,"end_seconds":1,"text":"Hi"}]})");
}

// Returns "read" on success, so a case that is wrongly accepted shows up as a text mismatch.
std::string finish_args_outcome(const Json& json) {
  const auto read = read_record<FinishArgs>(json);
  return read.ok() ? "read" : read.error().single_line();
}

TEST(FinishArgsTest, ReaderCases) {
  // Two optional fields are explicit nulls, the two export fields are left out, and an unknown key
  // is added. All four optionals must come out empty and the extra key must be ignored.
  const auto minimal = read_record<FinishArgs>(Json{{"captions", caption_request()},
                                                    {"source_path", "media/talk.mp4"},
                                                    {"review_timestamps_seconds", nullptr},
                                                    {"delivery_mp4_name", nullptr},
                                                    {"unknown", 1}});
  ASSERT_TRUE(minimal.ok()) << minimal.error().single_line();
  EXPECT_FALSE(minimal->review_timestamps_seconds || minimal->delivery_mp4_name || minimal->export_output_name ||
               minimal->export_destination_directory);
  // Integers and fractions mix in one list, and 0, 2, 1.5 must keep that order: reading does not
  // sort the times.
  const auto integers = read_record<FinishArgs>(
      Json{{"captions", caption_request()}, {"source_path", "s"}, {"review_timestamps_seconds", {0, 2, 1.5}}});
  ASSERT_TRUE(integers.ok());
  EXPECT_EQ(*integers->review_timestamps_seconds, (std::vector<double>{0.0, 2.0, 1.5}));

  // The 13 values of the caption request in declaration order read like the object.
  Json values = Json::array();
  Json object = caption_request();
  // A default record written out supplies both the field names in order and a value for fields the
  // request leaves out.
  const auto defaults = write_record(RenderCaptionsArgs{});
  // Takes the request's value where it has one and the default otherwise. The first slot thus
  // holds playback_speed 1.5 and the second the default audio_effects.
  for (const auto& [key, value] : defaults.items()) values.push_back(object.contains(key) ? object[key] : Json(value));
  // The array form needs exactly one value per field, so a field added to the caption record
  // changes this count.
  ASSERT_EQ(values.size(), 13u);
  const auto from_array = read_record<FinishArgs>(Json{{"captions", values}, {"source_path", "s"}});
  ASSERT_TRUE(from_array.ok()) << from_array.error().single_line();
  // minimal was read from the same request in object form, so equal written records mean the two
  // forms agree on every written field.
  EXPECT_EQ(write_record(from_array->captions), write_record(minimal->captions));
  EXPECT_EQ(from_array->captions.playback_speed, 1.5);

  Json without_regions = caption_request();
  without_regions.erase("avoid_regions");
  // With both fields missing, captions is named first. An error inside the nested request carries
  // no path: the missing avoid_regions reads just as it would for a caption request alone.
  const struct {
    const char* name;
    Json arguments;
    const char* message;
  } refused[] = {
      {"neither field", Json::object(), "missing field `captions`"},
      {"no source", Json{{"captions", caption_request()}}, "missing field `source_path`"},
      {"a caption request without avoid_regions", Json{{"captions", without_regions}, {"source_path", "s"}},
       "missing field `avoid_regions`"},
      {"a time that is text", Json{{"captions", caption_request()}, {"source_path", "s"},
                                   {"review_timestamps_seconds", {1, "2"}}},
       "invalid type: string \"2\", expected f64"},
      {"a name that is a number", Json{{"captions", caption_request()}, {"source_path", "s"},
                                       {"delivery_mp4_name", 4}},
       "invalid type: integer `4`, expected a string"},
  };
  for (const auto& c : refused) EXPECT_EQ(finish_args_outcome(c.arguments), c.message) << c.name;
}

TEST(FinishArgsTest, SchemaNestsTheWholeCaptionRequest) {
  const Json schema = record_schema<FinishArgs>();
  EXPECT_EQ(schema["required"], Json::array({"captions", "source_path"}));
  EXPECT_EQ(schema["properties"]["captions"],
            Json::parse(R"({"$ref":"#/$defs/RenderCaptionsArgs",
                            "description":"Full caption render request, exactly as for video_render_captions."})"));
  EXPECT_EQ(schema["properties"]["review_timestamps_seconds"], Json::parse(R"({
    "type": ["array", "null"], "items": {"type": "number", "format": "double"}, "default": null,
    "description": "Output-clock review times. Omit to sample each caption's midpoint plus the\nfirst and last half second."})"));
  // Compares the whole property, so adding a description to this field would fail here.
  EXPECT_EQ(schema["properties"]["export_destination_directory"],
            Json::parse(R"({"type": ["string", "null"], "default": null})"));
  for (const char* name : {"delivery_mp4_name", "export_output_name"}) {
    EXPECT_EQ(schema["properties"][name]["default"], nullptr) << name;
  }

  Json caption = record_schema<RenderCaptionsArgs>();
  // Copied before the erase below, because the definitions are still needed for the final loop.
  const Json caption_defs = caption["$defs"];
  // The nested definition is only the record's body. A standalone schema also carries `$defs` and
  // `$schema` at its top level, so both must go before the two can be equal.
  caption.erase("$defs");
  caption.erase("$schema");
  EXPECT_EQ(schema["$defs"]["RenderCaptionsArgs"], caption);
  // The helper definitions are expected beside RenderCaptionsArgs in the outer `$defs`, not nested
  // within it, so that references of the form #/$defs/... resolve.
  for (const auto& [name, definition] : caption_defs.items()) EXPECT_EQ(schema["$defs"][name], definition) << name;
}

}  // namespace
}  // namespace zuvo
