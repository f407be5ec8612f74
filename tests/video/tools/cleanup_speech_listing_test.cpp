// The speech-cleanup tool as the MCP server lists and routes it.
#include <gtest/gtest.h>

#include "support/served_tools.h"

namespace zuvo {
namespace {

using CleanupSpeechListingTest = testing::ServedToolsTest;

// Searches every depth and stops at the first hit. Only object keys count: a string value
// "default" is passed over, while a property of that name would be reported. Scalars and empty
// containers give false.
bool holds_default_key(const Json& value) {
  if (value.is_object()) {
    if (value.contains("default")) return true;
    for (const auto& item : value.items())
      if (holds_default_key(item.value())) return true;
  }
  if (value.is_array()) {
    for (const auto& item : value)
      if (holds_default_key(item)) return true;
  }
  return false;
}

TEST_F(CleanupSpeechListingTest, ListedWithItsSchema) {
  const Json tool = listed("video_cleanup_speech");
  EXPECT_EQ(tool["annotations"], writing_hints());
  EXPECT_EQ(tool["description"],
            "Analyze A-roll into timestamped filler, non-speech-vocalization, interrupted-retake, and long-silence "
            "events. Codex resolves the user's natural-language edit_prompt into an explicit typed policy; Zuvo "
            "removes only enabled event classes, retains natural breathing room, and renders joins with a "
            "2-4-frame crossfade. Writes a new MP4 or MOV, transcript JSON, and auditable detection/edit report "
            "without modifying the source.");
  const Json& schema = tool["inputSchema"];
  EXPECT_EQ(schema["type"], "object");
  // Pins the number of properties, so adding or removing an argument has to be matched here.
  EXPECT_EQ(schema["properties"].size(), 12u);
  EXPECT_EQ(schema["required"], (Json{"input_path", "output_name", "edit_prompt", "policy"}));
  EXPECT_FALSE(schema.contains("additionalProperties"));
  EXPECT_FALSE(schema.contains("title"));
  // The search starts at the schema root and so covers the shared definitions under $defs as well
  // as the properties.
  EXPECT_FALSE(holds_default_key(schema));
  const Json& frames = schema["properties"]["crossfade_frames"];
  EXPECT_EQ(frames["type"], (Json{"integer", "null"}));
  EXPECT_EQ(frames["format"], "uint8");
  // The bounds are the full range of the uint8 named in format; they do not state which frame
  // counts the operation accepts.
  EXPECT_EQ(frames["minimum"], 0);
  EXPECT_EQ(frames["maximum"], 255);
  std::vector<std::string> definitions;
  for (const auto& item : schema["$defs"].items()) definitions.push_back(item.key());
  EXPECT_EQ(definitions, (std::vector<std::string>{"CleanupPolicy", "RenderQuality", "VideoRotation"}));
}

TEST_F(CleanupSpeechListingTest, TheRouteReachesTheOperationChecks) {
  // All four flags are given so that the policy can be read and the blank prompt is what gets
  // refused.
  const Json policy = {{"remove_fillers", true},
                       {"remove_non_speech_events", true},
                       {"remove_false_starts", false},
                       {"shorten_long_silences", true}};
  // Three spaces have a length within 1 to 4000, yet they are refused, so blank text counts as no
  // prompt.
  const Json blank = call("video_cleanup_speech", Json{{"input_path", "a.mp4"},
                                                       {"output_name", "b.mp4"},
                                                       {"edit_prompt", "   "},
                                                       {"policy", policy}});
  EXPECT_EQ(blank["isError"], true);
  EXPECT_EQ(blank["content"][0]["text"],
            "edit_prompt must contain between 1 and 4000 characters. Correct the input and retry.");
  // Both edit_prompt and policy are absent, and the error names just the first. It comes from
  // reading the parameters and lacks the advice to retry that ends the operation's message above.
  const Json unread = call("video_cleanup_speech", Json{{"input_path", "a.mp4"}, {"output_name", "b.mp4"}});
  EXPECT_EQ(unread["isError"], true);
  EXPECT_EQ(unread["content"][0]["text"], "failed to deserialize parameters: missing field `edit_prompt`");
}

}  // namespace
}  // namespace zuvo
