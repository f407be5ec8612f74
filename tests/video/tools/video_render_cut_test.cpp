// `video_render_cut` as a client calls it: argument reading, refusals, the result and the schema.
#include "video/tools/video_render_cut.h"

#include <gtest/gtest.h>

#include "support/media_fixtures.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "support/tone_speech.h"
#include "support/tool_call.h"
#include "video/audio_review/review_document.h"
#include "video/review_cut/render_cut.h"
#include "video/workspace/file_stamp.h"

namespace zuvo {
namespace {

// Calls the cut tool through its registration and compares the answers, the files it leaves and
// the published schema. A call goes through two gates: the arguments are read first, with failures
// that carry the deserialize prefix, and the operation then refuses values that were readable but
// not usable. What passes is cut on frame boundaries and answered as a JSON report, whose keys
// depend on whether the ranges came from the caller or from a review document. The last two tests
// need no media, since they check the report conversion and the schema directly. In the fixture,
// the workspace must stay declared before the engine, which is built from its root.
class RenderCutToolTest : public ::testing::Test {
 protected:
  testing::ToolAnswer call(const Json& arguments) { return testing::call_tool(engine_, tool_, arguments); }

  testing::TempWorkspace workspace_;
  testing::TestEngine engine_{workspace_.root()};
  ToolRegistration tool_ = video_render_cut_tool();
};

TEST_F(RenderCutToolTest, ArgumentsAreReadBeforeAnythingRuns) {
  const std::string prefix = "failed to deserialize parameters: ";
  const Json base = {{"input_path", "talk.mp4"}, {"output_name", "cut.mp4"}, {"keep_ranges", {{0, 1}}}};
  // Each case gets its own copy of a valid call with one key set or replaced, so the expected
  // message can come only from that key.
  const auto with = [&](const char* key, Json value) {
    Json out = base;
    out[key] = std::move(value);
    return out;
  };
  // The first eight cases fail while the arguments are read and carry the prefix; the last four
  // are read and then refused. The fade shows the difference: 70000 does not fit a u16, whose top
  // is 65535, while 250 fits but is above the limit of 200. In the last case a null review_path
  // counts as absent, which leaves no ranges at all.
  const struct {
    Json arguments;
    std::string text;
  } cases[] = {
      {Json::object(), prefix + "missing field `input_path`"},
      {{{"input_path", "talk.mp4"}}, prefix + "missing field `output_name`"},
      {with("audio_fade_ms", 5.0), prefix + "invalid type: floating point `5.0`, expected u16"},
      {with("audio_fade_ms", -1), prefix + "invalid value: integer `-1`, expected u16"},
      {with("audio_fade_ms", 70000), prefix + "invalid value: integer `70000`, expected u16"},
      {with("keep_ranges", nullptr), prefix + "invalid type: null, expected a sequence"},
      {with("playback_speed", 8), prefix + "playback_speed must be finite and between 0.25 and 4.0"},
      {with("quality", "Draft"), prefix + "unknown variant `Draft`, expected `draft` or `standard`"},
      // Read, then refused by the operation as an error result.
      {with("audio_fade_ms", 250), "audio_fade_ms must be between 0 and 200. Correct the input and retry."},
      {with("review_path", "reviews/r.json"),
       "supply review_path OR keep_ranges, never both. Correct the input and retry."},
      {{{"input_path", "talk.mp4"}, {"output_name", "cut.mp4"}, {"review_path", "talk.mp4"}},
       "review must be a workspace artifact. Correct the input and retry."},
      {{{"input_path", "talk.mp4"}, {"output_name", "cut.mp4"}, {"review_path", nullptr}},
       "keep_ranges must contain at least one range. Correct the input and retry."},
  };
  // The clip exists, so no message can be about a missing source. It also lets the review_path
  // case name a real file that lies outside the artifacts.
  testing::copy_media_fixture(testing::Media::video_with_audio, workspace_.root(), "talk.mp4");
  for (const auto& c : cases) {
    const auto answer = call(c.arguments);
    EXPECT_TRUE(answer.is_error) << c.arguments.dump();
    EXPECT_EQ(answer.text, c.text) << c.arguments.dump();
  }
}

TEST_F(RenderCutToolTest, AnswersWithTheCutReport) {
  testing::copy_media_fixture(testing::Media::video_with_audio, workspace_.path("clips"), "talk.mp4");
  // The two ranges use both accepted forms, an object with named ends and a plain pair. The null
  // fade stands for "not given" and comes back as 5 in the report.
  const auto answer = call({{"input_path", "clips/talk.mp4"},
                            {"output_name", "cut.mp4"},
                            {"keep_ranges", {{{"start_seconds", 0.25}, {"end_seconds", 1}}, {1.5, 2}}},
                            {"audio_fade_ms", nullptr}});
  ASSERT_FALSE(answer.is_error) << answer.text;
  const Json report = Json::parse(answer.text);
  std::vector<std::string> keys;
  for (const auto& [key, value] : report.items()) keys.push_back(key);
  // There is no playback_speed key, because the report leaves it out at normal speed, and there
  // are no review keys, because the ranges came from the caller.
  EXPECT_EQ(keys, (std::vector<std::string>{"acceleration", "applied_audio_fade_seconds", "audio_fade_ms", "encoder",
                                            "input_duration_seconds", "input_path", "kept_ranges",
                                            "output_duration_seconds", "output_path", "removed_seconds"}));
  EXPECT_EQ(report["audio_fade_ms"], 5);
  // As cut on the clip's 25 fps frames: each range starts with the first frame inside it.
  EXPECT_EQ(report["kept_ranges"], Json::parse(R"([{"end_seconds":1.0,"start_seconds":0.28},
                                                   {"end_seconds":2.0,"start_seconds":1.52}])"));
  EXPECT_EQ(report["output_path"], ".marlet/artifacts/cut.mp4");
  EXPECT_EQ(report["encoder"]["codec"], "libx264");
  EXPECT_EQ(report["acceleration"]["inputs"][0]["input_path"], "clips/talk.mp4");
  EXPECT_TRUE(std::filesystem::exists(workspace_.path(".marlet/artifacts/cut.mp4")));
  // The first text is pretty-printed with two spaces.
  EXPECT_TRUE(answer.text.starts_with("{\n  \"acceleration\": {\n    \"audio_processing\": \"cpu\","))
      << answer.text.substr(0, 80);
}

TEST_F(RenderCutToolTest, AnswersAReviewOfSelectionsWithTheReviewKeys) {
  testing::copy_fixture_file(testing::tone_speech_fixture(testing::ToneSpeech::mov_pcm), workspace_.root(),
                             "talk.mov");
  // The listener's exact selection of "um" (0.7 s to 0.95 s), in a 3 s sample from 0.
  Review review;
  review.input_path = "talk.mov";
  // The hash is taken from the very file that will be cut, so the review describes the source as
  // it is now.
  review.source_sha256 = sha256_file(workspace_.path("talk.mov")).value();
  review.duration_seconds = 6.6;
  RemovalIntent intent;
  intent.id = "row-1";
  intent.event_id = "filler-1";
  intent.remove = true;
  intent.selection = SelectedRange{0.66, 0.99, 3};
  review.removal_intents.push_back(intent);
  // The document goes into the artifacts folder because a review_path outside it is refused.
  ASSERT_TRUE(write_review_document(engine_.context().artifacts_dir / "review.json", review).ok());

  const auto answer = call({{"input_path", "talk.mov"},
                            {"output_name", "cut.mov"},
                            {"review_path", ".marlet/artifacts/review.json"}});
  ASSERT_FALSE(answer.is_error) << answer.text;
  const Json report = Json::parse(answer.text);
  std::vector<std::string> keys;
  for (const auto& [key, value] : report.items()) keys.push_back(key);
  // Against a cut from plain ranges, a review adds three keys: audio_preservation_report,
  // selected_review_path and speech_validation.
  EXPECT_EQ(keys, (std::vector<std::string>{"acceleration", "applied_audio_fade_seconds", "audio_fade_ms",
                                            "audio_preservation_report", "encoder", "input_duration_seconds",
                                            "input_path", "kept_ranges", "output_duration_seconds", "output_path",
                                            "removed_seconds", "selected_review_path", "speech_validation"}));
  EXPECT_EQ(report["selected_review_path"], ".marlet/artifacts/review.json");
  EXPECT_EQ(report["speech_validation"], "human_selections_applied; retained_audio_passed");
  // The suffix is added to the whole output name, so the .mov stays in the middle of the report's
  // name.
  EXPECT_EQ(report["audio_preservation_report"], ".marlet/artifacts/cut.mov-audio-preservation.json");
  // As cut on the clip's 25 fps frames: the frame from 0.64 s is kept to its end.
  EXPECT_EQ(report["kept_ranges"], Json::parse(R"([{"end_seconds":0.68,"start_seconds":0.0},
                                                   {"end_seconds":6.6,"start_seconds":1.0}])"));
  // Only the listener's selections: nothing was transcribed for a combined validation.
  EXPECT_FALSE(std::filesystem::exists(workspace_.path(".marlet/artifacts/cut.mov-combined-source.json")));
}

TEST(CutReportValueTest, SpeedCrossfadesAndNonFiniteNumbers) {
  KeepRangeRender render;
  render.input_path = "a.mp4";
  render.output_path = ".marlet/artifacts/b.mp4";
  // JSON has no way to write NaN or infinity, so such numbers are expected as null, whether they
  // stand alone or in a list.
  render.input_duration_seconds = std::numeric_limits<double>::quiet_NaN();
  render.output_duration_seconds = 4;
  render.kept_ranges = {{0, 1}};
  render.removed_seconds = 1;
  render.playback_speed = 1.5;
  render.audio_fade_ms = std::nullopt;
  render.applied_audio_fade_seconds = {0.03, std::numeric_limits<double>::infinity()};
  render.encoder = EncoderChoice{"libx264", false, std::nullopt};
  const Json value = cut_report_value(render);
  EXPECT_EQ(value["playback_speed"], 1.5);
  EXPECT_TRUE(value["audio_fade_ms"].is_null());
  // Only the infinite entry turns into null; its neighbour keeps both its value and its place.
  EXPECT_EQ(value["applied_audio_fade_seconds"], Json::parse("[0.03, null]"));
  EXPECT_TRUE(value["input_duration_seconds"].is_null());
  render.playback_speed = 1.0;
  // The same render at exactly 1.0 drops the key, where 1.5 kept it.
  EXPECT_FALSE(cut_report_value(render).contains("playback_speed"));
}

TEST(RenderCutSchemaTest, FieldsDefaultsAndDescriptions) {
  // The schema is copied because the registration is a temporary that ends with this statement.
  const Json schema = *video_render_cut_tool().input_schema;
  EXPECT_EQ(schema["required"], Json::parse(R"(["input_path", "output_name"])"));
  EXPECT_FALSE(schema.contains("title"));
  const Json& properties = schema["properties"];
  EXPECT_EQ(properties["playback_speed"]["default"], 1.0);
  EXPECT_EQ(properties["playback_speed"]["type"], "number");
  // The schema states the speed limits only in the description; the reader enforces them, as the
  // refused value 8 shows above.
  EXPECT_FALSE(properties["playback_speed"].contains("minimum"));
  EXPECT_EQ(properties["playback_speed"]["description"],
            "Constant rate0.25..4 (1.1=10% faster). Default1. Pitch is preserved.\n"
            "Ranges are source-clock; keep the full range and audio_fade_ms0 for speed-only edits.");
  EXPECT_EQ(properties["audio_fade_ms"]["format"], "uint16");
  // The schema names no default although an omitted fade is allowed, so a client cannot learn the
  // value 5 from here.
  EXPECT_FALSE(properties["audio_fade_ms"].contains("default"));
  EXPECT_EQ(properties["keep_ranges"]["default"], Json::array());
  EXPECT_EQ(properties["keep_ranges"]["items"], Json::parse(R"({"$ref": "#/$defs/ClipRange"})"));
  EXPECT_TRUE(properties["review_path"]["default"].is_null());
  // An explicit null default and no default are different things in a schema. This field has the
  // first, audio_fade_ms and quality the second.
  EXPECT_TRUE(properties["review_path"].contains("default"));
  EXPECT_FALSE(properties["quality"].contains("default"));
  EXPECT_TRUE(schema["$defs"].contains("RenderQuality"));
}

}  // namespace
}  // namespace zuvo
