// The finishing render on real media: caption render, review frames and sheet, delivery copy.
#include "video/finish/finish_video.h"

#include <gtest/gtest.h>

#include "support/artifact_listing.h"
#include "support/media_fixtures.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "video/performance/performance_report.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;
using testing::artifact_names;

// 320x180, 3 s, H.264 with AAC, or with ALAC in a MOV master.
fs::path finish_source(bool lossless_master) {
  // The lavfi sources of ffmpeg make the picture and the tone, so no recorded media is needed.
  // Both variants share the video settings and differ in audio codec and container.
  std::vector<std::string> args = {"-f", "lavfi", "-i", "color=c=teal:size=320x180:rate=25:duration=3",
                                   "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=3",
                                   "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
  for (const char* arg : {"-c:a", lossless_master ? "alac" : "aac", "-shortest"}) args.emplace_back(arg);
  // Each variant has its own file name, so the AAC and ALAC recipes cannot be taken for one
  // another.
  return testing::cached_fixture({lossless_master ? "finish-master.mov" : "finish-talk.mp4", args});
}

// Three cues: the second meets a face region at the bottom and is moved, the third is too
// wide for the frame at its legacy size and shrinks.
Json caption_request(const std::string& input_path, const std::string& output_name) {
  // The region covers the full width from 55% of the height to the bottom, during 1.0 to 2.0 s,
  // the exact span of the second cue, so the other cues never meet it. The third text is one long
  // word with no space to break at, so shrinking is what makes it fit.
  Json request = {
      {"input_path", input_path},
      {"creative_prompt", "white captions, clear of the face"},
      {"cues",
       {{{"start_seconds", 0.2}, {"end_seconds", 0.9}, {"text", "Hello"}},
        {{"start_seconds", 1.0}, {"end_seconds", 2.0}, {"text", "Moved up"}},
        {{"start_seconds", 2.1}, {"end_seconds", 2.8}, {"text", "Incomprehensibilities"}}}},
      {"style", {{"placement", "avoid_regions"}, {"font_size_percent", 15}}},
      {"avoid_regions",
       {{{"start_seconds", 1.0},
         {"end_seconds", 2.0},
         {"kind", "face"},
         {"rect", {{"x", 0.0}, {"y", 0.55}, {"width", 1.0}, {"height", 0.45}}}}}},
      {"output_name", output_name}};
  return request;
}

class FinishVideoTest : public ::testing::Test {
 protected:
  FinishVideoTest() {
    testing::copy_fixture_file(finish_source(false), workspace_.path("media"), "talk.mp4");
  }

  Result<Json> finish(const Json& arguments) {
    // Arguments that do not read as a record throw, so a mistake in a test's request is not taken
    // for an error returned by finish_video.
    auto args = read_record<FinishArgs>(arguments);
    if (!args.ok()) throw std::runtime_error(args.error().single_line());
    return engine_.run(finish_video(engine_.context(), *args));
  }
  fs::path artifacts() const { return engine_.context().artifacts_dir; }

  // Declared before engine_, which is built from its root and, as members are destroyed in reverse
  // order, is gone before the workspace is.
  testing::TempWorkspace workspace_;
  testing::TestEngine engine_{workspace_.root()};
};

TEST_F(FinishVideoTest, RendersReviewsAndDeliversTheRenderItself) {
  const auto summary = finish({{"captions", caption_request("media/talk.mp4", "final.mp4")},
                               {"source_path", "media/talk.mp4"}});
  ASSERT_TRUE(summary.ok()) << summary.error().single_line();
  const Json& s = *summary;
  EXPECT_EQ(s["status"], "rendered_pending_visual_review");
  // The stem of the output name, "final", is the prefix for the report, the sheet and the review
  // frames.
  EXPECT_EQ(s["caption_render_path"], ".marlet/artifacts/final.mp4");
  EXPECT_EQ(s["caption_report_path"], ".marlet/artifacts/final-caption-report.json");
  EXPECT_EQ(s["contact_sheet_path"], ".marlet/artifacts/final-review-sheet.png");
  EXPECT_EQ(s["delivery"], nullptr);
  EXPECT_EQ(s["deliverable_path"], s["caption_render_path"]);
  EXPECT_EQ(s["export_arguments"], Json::parse(R"({"artifact_path": ".marlet/artifacts/final.mp4",
      "source_path": "media/talk.mp4", "output_name": null, "destination_directory": null})"));
  EXPECT_EQ(s["cue_count"], 3);
  EXPECT_EQ(s["auto_shrunk_cue_count"], 1);
  ASSERT_EQ(s["placement_adjusted_cues"].size(), 1u);
  EXPECT_EQ(s["placement_adjusted_cues"][0]["start_seconds"], 1.0);
  EXPECT_EQ(s["placement_adjusted_cues"][0].size(), 3u);
  EXPECT_EQ(s["face_safe"], true);
  EXPECT_EQ(s["has_audio"], true);
  EXPECT_EQ(s["width"], 320);
  EXPECT_EQ(s["height"], 180);
  // The first time and the three midpoints: 0.55 is too close to 0.5, the last time too close to 2.45.
  EXPECT_EQ(s["review_times_seconds_output_clock"], Json::parse("[0.5, 1.5, 2.45]"));
  // The end would give 3.0 - 0.5 = 2.5, only 0.05 s after the last midpoint, and the midpoint is
  // the one kept.
  EXPECT_EQ(s["review_frame_count"], 3);

  const auto names = artifact_names(artifacts());
  for (const char* name : {"final.mp4", "final-caption-report.json", "final-review-01.jpg", "final-review-03.jpg",
                           "final-review-sheet.png"}) {
    EXPECT_TRUE(names.contains(name)) << name;
  }
  // Frames are numbered from 01, so having 03 but no 04 shows that no frame was written beyond the
  // three times.
  EXPECT_FALSE(names.contains("final-review-04.jpg"));
}

TEST_F(FinishVideoTest, ALosslessMovMasterGetsAnMp4DeliveryCopy) {
  testing::copy_fixture_file(finish_source(true), workspace_.path("media"), "master.mov");
  Json captions = caption_request("media/master.mov", "master.mov");
  captions.erase("avoid_regions");
  captions["avoid_regions"] = Json::array();
  // Given times replace the sampled ones, and the MP4 name asks for a second file next to the MOV
  // render.
  const auto summary = finish({{"captions", captions},
                               {"source_path", "media/master.mov"},
                               {"review_timestamps_seconds", {1.0, 2.0}},
                               {"delivery_mp4_name", "master-web.mp4"},
                               {"export_output_name", "master-final.mp4"},
                               {"export_destination_directory", "exports"}});
  ASSERT_TRUE(summary.ok()) << summary.error().single_line();
  const Json& s = *summary;
  EXPECT_EQ(s["review_times_seconds_output_clock"], Json::parse("[1.0, 2.0]"));
  EXPECT_EQ(s["delivery"]["output_path"], ".marlet/artifacts/master-web.mp4");
  // The master's ALAC audio is encoded anew for the MP4 instead of being copied over.
  EXPECT_EQ(s["delivery"]["audio_stream_copied"], false);
  // With a copy, the deliverable and the export's artifact_path move to it, while
  // caption_render_path still names the MOV.
  EXPECT_EQ(s["deliverable_path"], ".marlet/artifacts/master-web.mp4");
  EXPECT_EQ(s["caption_render_path"], ".marlet/artifacts/master.mov");
  EXPECT_EQ(s["export_arguments"], Json::parse(R"({"artifact_path": ".marlet/artifacts/master-web.mp4",
      "source_path": "media/master.mov", "output_name": "master-final.mp4", "destination_directory": "exports"})"));
  EXPECT_TRUE(artifact_names(artifacts()).contains("master-web.mp4"));
}

// The render stays when the review frames fail after it.
TEST_F(FinishVideoTest, ReviewFrameFailuresComeAfterTheRender) {
  // One value over the limit of 36. They run from 0 to 36 × 0.05 = 1.8 s, inside the 3 s clip, so
  // the count alone is at fault.
  std::vector<double> many;
  for (int i = 0; i < 37; ++i) many.push_back(i * 0.05);
  // "clip.final.mov" has the stem "clip.final", whose dot is not allowed in a frame prefix though
  // it is accepted in a render name.
  const struct {
    const char* output_name;
    Json times;
    const char* message;
  } cases[] = {
      {"clip.final.mov", nullptr, "output_prefix must use only letters, numbers, dash, or underscore"},
      {"thirty-seven.mp4", many, "timestamps_seconds must contain between 1 and 36 values"},
  };
  for (const auto& c : cases) {
    const auto finished = finish({{"captions", caption_request("media/talk.mp4", c.output_name)},
                                  {"source_path", "media/talk.mp4"},
                                  {"review_timestamps_seconds", c.times}});
    ASSERT_FALSE(finished.ok()) << c.output_name;
    EXPECT_EQ(finished.error().single_line(), c.message);
    // The render is already on disk when the frames fail, so a caller that gets the error must
    // expect the file to be there.
    EXPECT_TRUE(artifact_names(artifacts()).contains(c.output_name)) << c.output_name;
  }
}

TEST_F(FinishVideoTest, AnOutputNameWithoutAStemRendersNothing) {
  for (const char* name : {"", "..", "media/.."}) {
    const auto finished = finish({{"captions", caption_request("media/talk.mp4", name)},
                                  {"source_path", "media/talk.mp4"}});
    ASSERT_FALSE(finished.ok()) << name;
    EXPECT_EQ(finished.error().single_line(), kFinishInvalidStem) << name;
  }
  EXPECT_TRUE(artifact_names(artifacts()).empty());
  // Not even the source was inspected: the name is refused before that stage.
  EXPECT_EQ(engine_.stage_runs(PerformanceStage::inspect), 0u);
}

}  // namespace
}  // namespace zuvo
