// video_finish and video_export_capcut as the MCP server lists and answers them: a caption
// render finished, then handed to CapCut from its own report.
#include <gtest/gtest.h>

#include "support/artifact_listing.h"
#include "support/media_fixtures.h"
#include "support/served_tools.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;
using FinishToolTest = testing::ServedToolsTest;

// Checks the finishing tool in two ways: by the listing a client sees, and by running it on a
// small generated clip. In the last test data moves from call to call: a caption request is
// rendered into the artifacts, the answer names a contact sheet and a caption report, and that
// report path is what the CapCut export is given. The order matters, because the export call
// carries no cues of its own, only the report and a layer name. Both answers arrive as JSON text
// in the first content item, so each is parsed before its fields are compared.
TEST_F(FinishToolTest, ListedWithTheCaptionRequestNested) {
  const Json tool = listed("video_finish");
  EXPECT_EQ(tool["annotations"], writing_hints());
  EXPECT_EQ(tool["description"],
            "Finish an edit in ONE call instead of separate caption render, inspect, frame and playback steps: "
            "renders the caption request (same arguments as video_render_captions, including playback_speed and "
            "placement), inspects the output, writes one labelled contact sheet of every caption plus both ends, and "
            "optionally makes the MP4 delivery copy from a lossless MOV master. Returns compact facts and "
            "export_arguments. Review the contact sheet once, then call video_export_artifact with "
            "export_arguments. Does not export or claim visual approval.");
  const Json& schema = tool["inputSchema"];
  EXPECT_EQ(schema["required"], Json::array({"captions", "source_path"}));
  // The caption request is a reference into $defs, so its fields sit under "captions" instead of
  // at the top level. That is why its own required list is checked on the definition below.
  EXPECT_EQ(schema["properties"]["captions"]["$ref"], "#/$defs/RenderCaptionsArgs");
  EXPECT_TRUE(schema["$defs"].contains("CaptionLayer"));
  EXPECT_EQ(schema["$defs"]["RenderCaptionsArgs"]["required"],
            Json::array({"input_path", "creative_prompt", "avoid_regions", "output_name"}));
}

// All 26 tools, sorted by name.
TEST_F(FinishToolTest, TheServerListsAllTwentySixTools) {
  const Json tools = engine_.run(server_.list_tools());
  std::vector<std::string> names;
  for (const auto& tool : tools) names.push_back(tool["name"]);
  // The comparison covers order as well as content, so a tool that is added, renamed or dropped
  // changes this list at its alphabetical place.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "video_acknowledge_audio_review", "video_cleanup_speech",      "video_correct_transcript",
                       "video_detect_silence",           "video_export_artifact",     "video_export_capcut",
                       "video_export_subtitles",         "video_extract_frames",      "video_finish",
                       "video_get_editing_guidance",     "video_inspect",             "video_list_media",
                       "video_mix_audio",                "video_open_audio_review",   "video_prepare_playback",
                       "video_propose_clips",            "video_remove_silence",      "video_render_broll",
                       "video_render_captions",          "video_render_clip_plan",    "video_render_cut",
                       "video_render_transition",        "video_review_audio_events", "video_save_caption_style",
                       "video_transcribe",               "video_wait_audio_review"}));
}

// One caption render through video_finish, and its report packaged for CapCut.
TEST_F(FinishToolTest, AFinishedRenderIsHandedToCapcut) {
  // The clip lasts 2 s, so both cues below, the later ending at 1.8 s, fall inside it.
  testing::copy_fixture_file(
      testing::cached_fixture({"finish-tool-talk.mp4",
                               {"-f", "lavfi", "-i", "color=c=olive:size=320x180:rate=25:duration=2", "-f", "lavfi",
                                "-i", "sine=frequency=330:sample_rate=48000:duration=2", "-c:v", "libx264", "-preset",
                                "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"}}),
      workspace_.path("media"), "talk.mp4");
  // The text is given in mixed case and the style asks for upper case, so the exported subtitles
  // can show whether the style was applied to the words.
  const Json layer = {{"name", "words"},
                      {"cues",
                       {{{"start_seconds", 0.0}, {"end_seconds", 0.9}, {"text", "First words"}},
                        {{"start_seconds", 1.0}, {"end_seconds", 1.8}, {"text", "and more"}}}},
                      {"style", {{"uppercase", true}}}};
  const Json finished = call("video_finish", {{"captions",
                                               {{"input_path", "media/talk.mp4"},
                                                {"creative_prompt", "upper-case words"},
                                                {"layers", {layer}},
                                                {"avoid_regions", Json::array()},
                                                {"output_name", "styled.mp4"}}},
                                              {"source_path", "media/talk.mp4"}});
  // A refusal is plain text, not JSON, so the test stops here before the parse below could throw
  // on it.
  ASSERT_FALSE(finished.value("isError", false)) << finished.dump();
  const Json summary = Json::parse(finished["content"][0]["text"].get<std::string>());
  EXPECT_EQ(summary["status"], "rendered_pending_visual_review");
  EXPECT_TRUE(fs::is_regular_file(workspace_.path(summary["contact_sheet_path"].get<std::string>())));

  // The layer is picked by name, which has to match the "words" layer of the request above. The
  // report path is passed on exactly as the first call returned it.
  const Json exported = call("video_export_capcut", {{"caption_report_path", summary["caption_report_path"]},
                                                     {"caption_layer_name", "words"},
                                                     {"output_name", "talk_capcut"}});
  ASSERT_FALSE(exported.value("isError", false)) << exported.dump();
  const Json result = Json::parse(exported["content"][0]["text"].get<std::string>());
  // The package lands beside the source clip in media, not in the artifacts folder where the
  // render went.
  EXPECT_EQ(result["package_path"], "media/talk_capcut");
  EXPECT_EQ(result["subtitle_cue_count"], 2);
  const fs::path package = workspace_.path("media/talk_capcut");
  // Byte equality means the clean video is the source itself, not a new encode. The styled
  // reference is compared in the same way with the finished render.
  EXPECT_EQ(testing::read_file(package / "clean-video.mp4"), testing::read_file(workspace_.path("media/talk.mp4")));
  EXPECT_EQ(testing::read_file(package / "styled-reference.mp4"),
            testing::read_file(engine_.context().artifacts_dir / "styled.mp4"));
  // Times become hours, minutes, seconds and milliseconds: 0.9 s is 00:00:00,900 and 1.8 s is
  // 00:00:01,800. Each cue ends with a blank line, the last one included.
  EXPECT_EQ(testing::read_file(package / "captions.srt"),
            "1\n00:00:00,000 --> 00:00:00,900\nFIRST WORDS\n\n2\n00:00:01,000 --> 00:00:01,800\nAND MORE\n\n");
}

}  // namespace
}  // namespace zuvo
