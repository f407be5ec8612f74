// The B-roll, transition and frame tools as the MCP server lists and routes them: what
// the reader refuses comes back as an argument error, what the operation refuses as a
// failed tool result.
#include <gtest/gtest.h>

#include "support/media_fixtures.h"
#include "support/served_tools.h"

namespace zuvo {
namespace {

using CompositionToolsListingTest = testing::ServedToolsTest;

// The rows are compared word for word with what the server lists, so a reworded description or a
// changed set of required fields fails here.
TEST_F(CompositionToolsListingTest, ListedWithTheirDescriptionsHintsAndSchemas) {
  const Json writing = writing_hints();
  // Each list of three or more bare strings becomes a JSON array, and array comparison minds the
  // order: the required keys have to be listed in this sequence, not just be present.
  const struct {
    const char* name;
    const char* description;
    Json required;
  } tools[] = {
      {"video_render_transition",
       "Join explicit ranges from two local videos using a hard cut, handled audio crossfade, dissolve, "
       "dip-to-black, wipe, or slide. Normalizes the second clip to the first clip's dimensions and frame rate, "
       "preserves both sources, and refuses to overwrite artifacts.",
       {"first_input_path", "first_range", "second_input_path", "second_range", "transition", "output_name"}},
      {"video_render_broll",
       "Replace explicit windows of an A-roll video's picture with scaled-and-cropped B-roll while preserving the "
       "complete A-roll timeline and copying its audio unchanged. Adds short visual fades at every B-roll "
       "boundary, ignores B-roll audio, preserves both sources, and refuses to overwrite artifacts.",
       {"a_roll_path", "b_roll_path", "placements", "output_name"}},
      {"video_extract_frames",
       "Extract JPEG review frames at explicit timestamps: up to 12, or up to 36 with contact_sheet=true, which "
       "also writes one labelled grid image. Review the single contact sheet instead of opening every frame; open "
       "full-size frames only for fine legibility checks. Creates new artifacts and never overwrites existing "
       "files.",
       {"input_path", "timestamps_seconds", "output_prefix"}},
  };
  for (const auto& t : tools) {
    const Json tool = listed(t.name);
    EXPECT_EQ(tool["description"], t.description) << t.name;
    EXPECT_EQ(tool["annotations"], writing) << t.name;
    EXPECT_EQ(tool["inputSchema"]["required"], t.required) << t.name;
    // These records leave the schema open because the reader skips keys it does not know, which
    // the next test shows by sending an undefined "quality" key.
    EXPECT_FALSE(tool["inputSchema"].contains("additionalProperties")) << t.name;
  }
  // The nested record is compared whole, so an added property, a changed type or a reworded field
  // description fails. The schema shows the object form, while the calls in the next test write a
  // placement as a bare array of three numbers.
  EXPECT_EQ(listed("video_render_broll")["inputSchema"]["$defs"]["BrollPlacement"], Json::parse(R"({
    "type": "object",
    "properties": {
      "start_seconds": {"type": "number", "format": "double",
                        "description": "Start time on the A-roll timeline in seconds."},
      "end_seconds": {"type": "number", "format": "double",
                      "description": "End time on the A-roll timeline in seconds."},
      "b_roll_start_seconds": {"type": "number", "format": "double",
                               "description": "Start time in the B-roll source in seconds."}},
    "required": ["start_seconds", "end_seconds", "b_roll_start_seconds"]})"));
  const Json transition = listed("video_render_transition")["inputSchema"];
  // The field refers to a shared definition instead of listing the words inline, which is why the
  // next check looks under $defs.
  EXPECT_EQ(transition["properties"]["transition"]["$ref"], "#/$defs/TransitionKind");
  // Index 3 is the fourth kind, after hard_cut, audio_crossfade and dissolve, the same sequence
  // the unknown-variant message spells out in the next test. Reordering the kinds breaks both
  // places.
  EXPECT_EQ(transition["$defs"]["TransitionKind"]["oneOf"][3],
            Json::parse(R"({"type":"string","const":"dip_to_black",
                            "description":"Brief fade through black with matching audio crossfade."})"));
}

// Three base argument sets are altered one key at a time, so each refusal can be traced to the
// single value that was changed.
TEST_F(CompositionToolsListingTest, ReaderFailuresAndOperationRefusalsComeBackDifferently) {
  // The clip is really there under the path the arguments name, so a path that does not exist
  // cannot be the reason for a refusal, and the contact sheet call at the end has frames to
  // extract.
  testing::copy_media_fixture(testing::Media::video_with_audio, workspace_.path("media"), "clip.mp4");
  const Json transition = Json::parse(R"({"first_input_path":"media/clip.mp4","first_range":[0,1],
      "second_input_path":"media/clip.mp4","second_range":[1,2],"transition":"dissolve","output_name":"t.mp4"})");
  // The placement is in array form. One case below shortens it to two numbers to reach the length
  // check, and another empties the list, which the reader accepts and the operation refuses.
  const Json broll = Json::parse(R"({"a_roll_path":"media/clip.mp4","b_roll_path":"media/clip.mp4",
      "placements":[[0.2,1.2,0]],"output_name":"b.mp4"})");
  // Thirteen timestamps, 0 to 1.2 in steps of 0.1: one more than the 12 allowed without a contact
  // sheet, and well under the 36 allowed with one.
  const Json frames = Json::parse(R"({"input_path":"media/clip.mp4","output_prefix":"f",
      "timestamps_seconds":[0,0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9,1.0,1.1,1.2]})");
  // The arguments come in by value, so the base set stays unchanged for the next case. The value
  // is JSON text, not a plain string, so a word needs its own quotes, as in R"("crossfade")",
  // while 300 is passed bare.
  const auto with = [](Json arguments, const char* key, const char* value) {
    arguments[key] = Json::parse(value);
    return arguments;
  };
  // This ending appears on the operation's refusals and not on the reader's, so the exact text
  // comparison also proves which of the two stages answered.
  const std::string retry = ". Correct the input and retry.";
  // The numbers are picked to land on either side of the reader. 300 does not fit in eight bits,
  // whose top is 255, so it stops there. 31 and 1 both fit, get through, and are then refused as
  // one above and one below the operation's range of 2 to 30.
  const struct {
    const char* tool;
    Json arguments;
    std::string text;
  } cases[] = {
      // The reader: the integer's own width, the array form's length, the enumeration's words.
      {"video_render_transition", with(transition, "duration_frames", "300"),
       "failed to deserialize parameters: invalid value: integer `300`, expected u8"},
      {"video_render_transition", with(transition, "transition", R"("crossfade")"),
       "failed to deserialize parameters: unknown variant `crossfade`, expected one of `hard_cut`, "
       "`audio_crossfade`, `dissolve`, `dip_to_black`, `wipe_left`, `slide_left`"},
      {"video_render_broll", with(broll, "placements", "[[1,3]]"),
       "failed to deserialize parameters: invalid length 2, expected struct BrollPlacement with 3 elements"},
      // The operation: the narrower ranges live only there.
      {"video_render_transition", with(transition, "duration_frames", "31"),
       "duration_frames must be between 2 and 30" + retry},
      {"video_render_transition", with(transition, "duration_frames", "1"),
       "duration_frames must be between 2 and 30" + retry},
      {"video_render_broll", with(broll, "transition_frames", "31"), "transition_frames must be between 2 and 30" + retry},
      {"video_render_broll", with(broll, "placements", "[]"),
       "placements must contain at least one B-roll window" + retry},
      {"video_extract_frames", frames, "timestamps_seconds must contain between 1 and 12 values" + retry},
  };
  // Both kinds of failure arrive as results with isError set, so the flag cannot tell them apart
  // and the text has to.
  for (const auto& c : cases) {
    const Json result = call(c.tool, c.arguments);
    EXPECT_EQ(result["isError"], true) << c.text;
    EXPECT_EQ(result["content"][0]["text"], c.text);
  }

  // The same thirteen times with a sheet proceed, and a key the record does not define is skipped.
  const Json sheet = call("video_extract_frames", with(with(frames, "contact_sheet", "true"), "quality", R"("draft")"));
  // The test has to stop here on a refusal: the next line parses the text as JSON, and a refusal
  // sentence would make that throw. The text is printed so the reason is visible.
  ASSERT_EQ(sheet["isError"], false) << sheet["content"][0]["text"];
  // The tool's record travels as a string inside the text content, hence the second parse.
  const Json result = Json::parse(sheet["content"][0]["text"].get<std::string>());
  // One artifact for each of the thirteen timestamps; the sheet is reported under its own key and
  // does not add to this count.
  EXPECT_EQ(result["artifact_paths"].size(), 13u);
  // The sheet's name is built on the output prefix: "f" gives f-sheet.png.
  EXPECT_EQ(result["contact_sheet_path"], ".marlet/artifacts/f-sheet.png");
}

}  // namespace
}  // namespace zuvo
