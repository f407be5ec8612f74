// B-roll renders on real media made with FFmpeg.
#include <gtest/gtest.h>

#include "support/artifact_listing.h"
#include "support/audio_fixtures.h"
#include "support/composition_fixtures.h"
#include "support/lineage_records.h"
#include "support/media_fixtures.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "support/tool_call.h"
#include "video/audio_review/audio_lineage.h"
#include "video/broll/broll_render.h"
#include "video/file_stamp.h"
#include "video/media_probe.h"
#include "video/tools/video_render_broll.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

// How much the picture leans to red: the mean of red minus the larger of green and blue.
double redness(const RgbaImage& image) {
  double total = 0;
  for (std::uint32_t y = 0; y < image.height(); ++y) {
    for (std::uint32_t x = 0; x < image.width(); ++x) {
      const Rgba p = image.pixel(x, y);
      total += static_cast<double>(p.r) - std::max(p.g, p.b);
    }
  }
  return total / (static_cast<double>(image.width()) * image.height());
}

class BrollRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::copy_media_fixture(testing::Media::video_with_audio, workspace_.path("media"), "a-roll.mp4");
    testing::copy_composition_fixture(testing::CompositionMedia::red_clip_30fps, workspace_.path("media"), "red.mp4");
  }
  RenderBrollArgs args(std::vector<BrollPlacement> placements, const std::string& output) const {
    RenderBrollArgs out;
    out.a_roll_path = "media/a-roll.mp4";
    out.b_roll_path = "media/red.mp4";
    out.placements = std::move(placements);
    out.output_name = output;
    return out;
  }
  Result<BrollRender> render(RenderBrollArgs request) {
    return engine_.run(render_broll(engine_.context(), std::move(request)));
  }
  fs::path artifact(const std::string& name) const { return engine_.context().artifacts_dir / name; }
  RgbaImage picture(const std::string& name, double seconds) {
    return testing::decoded_picture(artifact(name), seconds, scratch_.root());
  }

  testing::TempWorkspace scratch_;
  testing::TempWorkspace workspace_;
  testing::TestEngine engine_{workspace_.root()};
};

TEST_F(BrollRenderTest, AWindowWithFadesOverTheUntouchedARoll) {
  const auto rendered = render(args({{0.5, 1.5, 1.0}}, "broll.mp4"));
  ASSERT_TRUE(rendered.ok()) << rendered.error().single_line();
  EXPECT_EQ(rendered->output_path, ".marlet/artifacts/broll.mp4");
  EXPECT_EQ(rendered->transition_frames.value, 8);
  EXPECT_DOUBLE_EQ(rendered->transition_seconds, 0.32);
  EXPECT_EQ(rendered->width.value, 320u);
  EXPECT_EQ(rendered->height.value, 240u);
  EXPECT_EQ(rendered->frame_rate, "25/1");
  EXPECT_EQ(rendered->audio_source, "media/a-roll.mp4");
  ASSERT_EQ(rendered->acceleration.inputs.size(), 2u);
  EXPECT_EQ(rendered->acceleration.inputs[0].input_path, "media/a-roll.mp4");
  EXPECT_EQ(rendered->acceleration.inputs[1].input_path, "media/red.mp4");
  EXPECT_EQ(rendered->encoder.codec, "libx264");

  // The output lasts as long as the A-roll though the window ends early, and its sound is the A-roll's, bit for bit.
  const auto a_roll = engine_.run(probe_media(engine_.context(), "media/a-roll.mp4")).value();
  EXPECT_NEAR(rendered->output_duration_seconds, a_roll.duration_seconds, 0.05);
  EXPECT_EQ(testing::stream_hash(artifact("broll.mp4"), "a:0"),
            testing::stream_hash(workspace_.path("media/a-roll.mp4"), "a:0"));

  // Before the window the A-roll shows, inside it the red B-roll fills the frame, after it the A-roll again;
  // during the fade-in the picture is part way between.
  const RgbaImage full = picture("broll.mp4", 1.0);
  const double before = redness(picture("broll.mp4", 0.3));
  const double fading = redness(picture("broll.mp4", 0.66));
  const double inside = redness(full);
  const double after = redness(picture("broll.mp4", 1.8));
  EXPECT_GT(inside, 180);
  EXPECT_LT(before, 60);
  EXPECT_LT(after, 60);
  EXPECT_GT(fading, before + 30);
  EXPECT_LT(fading, inside - 30);
  EXPECT_TRUE(testing::is_strong_red(full.pixel(0, 0)));
  EXPECT_TRUE(testing::is_strong_red(full.pixel(319, 239)));

  const Lineage lineage = testing::recorded_lineage(engine_.context().artifacts_dir, artifact("broll.mp4")).value();
  EXPECT_EQ(lineage.operation, LineageOperation::copy);
  EXPECT_EQ(lineage.lossy_generations.value, 0u);
  EXPECT_EQ(lineage.source_paths, std::vector<std::string>{"media/a-roll.mp4"});
}

TEST_F(BrollRenderTest, ARotatedARollIsRenderedAsDisplayed) {
  testing::copy_media_fixture(testing::Media::rotated_video, workspace_.path("media"), "phone.mp4");
  RenderBrollArgs request = args({{0.4, 1.2, 0}, {1.2, 1.9, 2}}, "phone.mp4");
  request.a_roll_path = "media/phone.mp4";
  request.transition_frames = U8(2);
  const auto rendered = render(request);
  ASSERT_TRUE(rendered.ok()) << rendered.error().single_line();
  EXPECT_EQ(rendered->width.value, 240u);
  EXPECT_EQ(rendered->height.value, 320u);
  const auto output = engine_.run(probe_media(engine_.context(), ".marlet/artifacts/phone.mp4")).value();
  EXPECT_EQ(output.display_rotation_degrees.value, 0);
  EXPECT_EQ(output.width->value, 240u);
  EXPECT_EQ(output.height->value, 320u);
  EXPECT_TRUE(testing::is_strong_red(picture("phone.mp4", 0.8).pixel(120, 160)));
}

TEST_F(BrollRenderTest, RefusalsWriteNothing) {
  testing::copy_media_fixture(testing::Media::silent_video, workspace_.path("media"), "silent.mp4");
  RenderBrollArgs silent = args({{0.5, 1.5, 0}}, "x.mp4");
  silent.a_roll_path = "media/silent.mp4";
  RenderBrollArgs slow_fades = args({{0.5, 1.5, 0}}, "x.mp4");
  slow_fades.transition_frames = U8(31);
  RenderBrollArgs short_window = args({{0.5, 1.0, 0}}, "x.mp4");
  RenderBrollArgs past_b_roll = args({{0.5, 1.5, 2.5}}, "x.mp4");
  RenderBrollArgs wrong_extension = args({{0.5, 1.5, 0}}, "x.mov");
  const struct {
    RenderBrollArgs request;
    std::string message;
  } cases[] = {
      {silent, "A-roll rendering requires video and audio streams in the A-roll input"},
      {slow_fades, "transition_frames must be between 2 and 30"},
      {short_window, "B-roll placement 0 must be longer than two transition fades"},
      {past_b_roll, "B-roll placement 0 is outside the B-roll source timeline"},
      {args({}, "x.mp4"), "placements must contain at least one B-roll window"},
      {wrong_extension, "output_name must end with .mp4"},
  };
  for (const auto& c : cases) {
    const auto rendered = render(c.request);
    ASSERT_FALSE(rendered.ok());
    EXPECT_EQ(rendered.error().single_line(), c.message);
  }
  for (const auto& event : engine_.context().performance->snapshot().events) {
    EXPECT_NE(event.stage, PerformanceStage::broll_render);
  }
  EXPECT_TRUE(testing::artifact_names(engine_.context().artifacts_dir).empty());
}

TEST_F(BrollRenderTest, AKnownLossyARollIsAcceptedBecauseItsAudioIsOnlyCopied) {
  testing::mark_lossy_delivery(engine_.context(), "media/a-roll.mp4");
  const auto rendered = render(args({{0.5, 1.5, 0}}, "from-delivery.mp4"));
  ASSERT_TRUE(rendered.ok()) << rendered.error().single_line();
  // The copy adds no generation: the output carries the delivery's count, as a copy.
  const Lineage lineage =
      testing::recorded_lineage(engine_.context().artifacts_dir, artifact("from-delivery.mp4")).value();
  EXPECT_EQ(lineage.operation, LineageOperation::copy);
  EXPECT_EQ(lineage.lossy_generations.value, 1u);
}

TEST_F(BrollRenderTest, TheToolAnswersWithItsKeysInOrder) {
  const auto answer = testing::call_tool(
      engine_, video_render_broll_tool(),
      Json::parse(R"({"a_roll_path":"media/a-roll.mp4","b_roll_path":"media/red.mp4","placements":[[0.5,1.5,0]],
                      "output_name":"tool.mp4","quality":"standard"})"));
  ASSERT_FALSE(answer.is_error) << answer.text;
  std::vector<std::string> keys;
  const auto result = OrderedJson::parse(answer.text);
  for (const auto& [key, value] : result.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"acceleration", "encoder", "a_roll_path", "b_roll_path", "output_path",
                                            "placements", "transition_frames", "transition_seconds",
                                            "output_duration_seconds", "width", "height", "frame_rate",
                                            "audio_source"}));
  EXPECT_EQ(result["placements"], OrderedJson::parse(
                                      R"([{"start_seconds":0.5,"end_seconds":1.5,"b_roll_start_seconds":0.0}])"));
  EXPECT_FALSE(result["acceleration"].contains("encoder"));
}

}  // namespace
}  // namespace zuvo
