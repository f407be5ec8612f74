// The silence, mix and playback tools as the MCP server lists and routes them.
#include <gtest/gtest.h>

#include "support/served_tools.h"

namespace zuvo {
namespace {

using AudioToolsListingTest = testing::ServedToolsTest;

// Names, hints and required fields are what a client sees before it calls a tool, so each row is
// checked against the server's own listing.
TEST_F(AudioToolsListingTest, ListedWithTheirHintsAndRequiredFields) {
  const Json read_only = read_only_hints();
  const Json writing = writing_hints();
  const struct {
    const char* name;
    // A reference, so read_only and writing must outlive the table, as they do here.
    const Json& hints;
    Json required;
  } tools[] = {
      {"video_detect_silence", read_only, {"input_path"}},
      {"video_remove_silence", writing, {"input_path", "output_name"}},
      {"video_mix_audio", writing, {"input_path", "audio_effects", "output_name"}},
      {"video_prepare_playback", writing, {"input_path", "output_name"}},
  };
  for (const auto& t : tools) {
    const Json tool = listed(t.name);
    EXPECT_EQ(tool["annotations"], t.hints) << t.name;
    EXPECT_EQ(tool["inputSchema"]["required"], t.required) << t.name;
    EXPECT_FALSE(tool["inputSchema"].contains("title")) << t.name;
  }
  EXPECT_EQ(listed("video_detect_silence")["description"],
            "Detect silent intervals in a local video's audio using FFmpeg. Returns exact intervals and total silent "
            "duration without changing the file.");
  // The listed counterpart of the refusal in the next test: the schema tells clients that extra
  // keys are not accepted.
  EXPECT_EQ(listed("video_prepare_playback")["inputSchema"]["additionalProperties"], false);
}

TEST_F(AudioToolsListingTest, ThePlaybackRouteRefusesKeysTheOthersIgnore) {
  // Both real fields are present, so quality is the one thing to refuse. The whole answer is
  // compared, and its text concerns the key and not the file, so the refusal comes while the
  // parameters are read.
  const Json playback =
      call("video_prepare_playback", Json{{"input_path", "a.mp4"}, {"output_name", "b.mp4"}, {"quality", "draft"}});
  EXPECT_EQ(playback,
            (Json{{"content", {{{"type", "text"},
                                {"text", "failed to deserialize parameters: unknown field `quality`, expected "
                                         "`input_path` or `output_name`"}}}},
                  {"isError", true}}));
  // The same extra key reaches the detection's operation, which then looks for the file.
  const Json detect = call("video_detect_silence", Json{{"input_path", "a.mp4"}, {"quality", "draft"}});
  EXPECT_EQ(detect["isError"], true);
  // Only the start is compared, which leaves the rest of the message free to change.
  EXPECT_TRUE(detect["content"][0]["text"].get<std::string>().starts_with("path does not exist: a.mp4"));
}

}  // namespace
}  // namespace zuvo
