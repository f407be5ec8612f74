// Renders of media whose container lies about its length. What a call lists of a file tells
// what it holds: a cut and a transition list around their ranges, and a range past what the
// file holds is refused before the render, naming both lengths; every other render lists the
// file's end from its last keyframe, which in a file cut short after its index lies past its
// data. There FFmpeg exits 0 and writes what it found, so only the check of the written file
// shows the loss: each such render is refused, names what was expected and found, and leaves
// no artifact. A header that states another length than the file holds is found out before
// every call, which works on what the file holds.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "support/artifact_listing.h"
#include "support/engine_session.h"
#include "support/media_fixtures.h"
#include "support/served_tools.h"
#include "support/stated_length_media.h"

namespace zuvo {
namespace {

using testing::LyingMedia;

class LyingMediaRendersTest : public testing::ServedToolsTest {
 protected:
  LyingMediaRendersTest() {
    testing::copy_fixture_file(testing::lying_media_fixture(LyingMedia::cut_short_past_last_keyframe),
                               workspace_.root(), "short.mp4");
    testing::copy_fixture_file(testing::lying_media_fixture(LyingMedia::forged_duration), workspace_.root(),
                               "forged.mp4");
    testing::copy_media_fixture(testing::Media::video_with_audio, workspace_.root(), "broll.mp4");
  }
};

Json seconds_range(double start, double end) { return {{"start_seconds", start}, {"end_seconds", end}}; }

TEST_F(LyingMediaRendersTest, EveryRenderChecksWhatItWroteAgainstWhatItWasAsked) {
  const struct {
    std::string tool;
    Json arguments;
    std::string message;
  } cases[] = {
      // A cut lists its input around what it keeps: a range past what the file holds is
      // refused before the render, naming both lengths.
      {"video_render_cut",
       {{"input_path", "short.mp4"}, {"keep_ranges", {seconds_range(0, 3.9)}}, {"output_name", "cut.mp4"}},
       "short.mp4 holds 2."},
      {"video_render_cut",
       {{"input_path", "forged.mp4"}, {"keep_ranges", {seconds_range(0, 1000)}}, {"output_name", "long.mp4"}},
       "forged.mp4 holds 4"},
      // Its detection reads the file first and already finds it short.
      {"video_remove_silence",
       {{"input_path", "short.mp4"}, {"output_name", "tight.mp4"}},
       "ffmpeg silence detection read only part of short.mp4: expected 4."},
      {"video_render_broll",
       {{"a_roll_path", "short.mp4"},
        {"b_roll_path", "broll.mp4"},
        {"placements", {{{"start_seconds", 0.5}, {"end_seconds", 1.5}, {"b_roll_start_seconds", 0}}}},
        {"output_name", "broll-out.mp4"}},
       "rendered output duration mismatch: expected 4."},
      {"video_render_transition",
       {{"first_input_path", "short.mp4"},
        {"first_range", seconds_range(0, 1)},
        {"second_input_path", "short.mp4"},
        {"second_range", seconds_range(3, 3.9)},
        {"transition", "hard_cut"},
        {"output_name", "joined.mp4"}},
       "short.mp4 holds 2."},
  };
  for (const auto& c : cases) {
    const Json result = call(c.tool, c.arguments);
    ASSERT_TRUE(result.value("isError", false)) << c.tool << ": " << result.dump();
    const std::string text = result["content"][0]["text"];
    EXPECT_TRUE(text.starts_with(c.message)) << c.tool << ": " << text;
  }
  EXPECT_EQ(testing::artifact_names(engine_.context().artifacts_dir), std::set<std::string>{});
}

// Through the built engine, so a render that never ends fails at the answer's deadline and
// takes its FFmpeg along when the session ends.
TEST(LyingMediaTransitionTest, APictureTransitionIntoMissingMediaEndsWithAnError) {
  testing::TempWorkspace workspace;
  testing::copy_fixture_file(testing::lying_media_fixture(LyingMedia::cut_short_past_last_keyframe),
                             workspace.root(), "short.mp4");
  testing::copy_fixture_file(testing::lying_media_fixture(LyingMedia::forged_duration), workspace.root(),
                             "forged.mp4");
  testing::copy_media_fixture(testing::Media::video_with_audio, workspace.root(), "first.mp4");
  testing::EngineSession engine(ZUVO_KADREL_PATH, workspace.root());
  engine.initialize();
  // Eight frames at 25 fps: 0.32 s of transition, which needs one frame more of real media.
  const struct {
    std::string second;
    Json second_range;
    std::string message;
  } cases[] = {
      {"short.mp4", seconds_range(3, 3.9), "short.mp4 holds 2."},
      {"short.mp4", seconds_range(1.95, 2.5), "short.mp4 holds 2."},
      {"forged.mp4", seconds_range(5, 6), "forged.mp4 holds 4"},
  };
  int id = 0;
  for (const auto& c : cases) {
    engine.send(testing::EngineSession::tool_call(++id, "video_render_transition",
                                                  {{"first_input_path", "first.mp4"},
                                                   {"first_range", seconds_range(0, 1)},
                                                   {"second_input_path", c.second},
                                                   {"second_range", c.second_range},
                                                   {"transition", "dissolve"},
                                                   {"output_name", "joined.mp4"}}));
    const std::string line = engine.receive(std::chrono::seconds(60));
    ASSERT_FALSE(line.empty()) << c.second << " " << c.second_range.dump() << ": no answer within a minute";
    const Json answer = Json::parse(line);
    ASSERT_EQ(answer["id"], id) << line;
    EXPECT_TRUE(answer["result"]["isError"].get<bool>()) << line;
    const std::string text = answer["result"]["content"][0]["text"];
    EXPECT_TRUE(text.starts_with(c.message)) << text;
  }
  EXPECT_EQ(testing::artifact_names(workspace.path(".marlet/artifacts")), std::set<std::string>{});
}

// A header that states another length than the file holds, longer or shorter: every call
// answers within a minute and works on what the file holds, each stream of its output as
// long as the content asked within half a picture (the picture, where its last one is held,
// as long as the sound that ends it), or refuses a time past it naming both lengths; no
// silence ends before it starts.
class StatedLengthTest : public ::testing::TestWithParam<testing::StatedLength> {};

TEST_P(StatedLengthTest, WhatTheFileHoldsBoundsEveryCall) {
  using testing::StatedLength;
  constexpr double kHalfPicture = 1.0 / 60;
  // An AAC encoder's priming and its last frame, and a container's rounding.
  constexpr double kSoundSlack = 0.045;
  const auto range = [](double start, double end) { return Json{{"start_seconds", start}, {"end_seconds", end}}; };
  const StatedLength kind = GetParam();
  {
    const std::string name = testing::stated_length_name(kind);
    testing::TempWorkspace workspace;
    const auto clip = testing::cached_fixture(testing::stated_length_clip(kind));
    const std::string input = clip.filename().string();
    testing::copy_fixture_file(clip, workspace.root(), input);
    testing::copy_media_fixture(testing::Media::video_with_audio, workspace.root(), "broll.mp4");
    testing::EngineSession engine(ZUVO_KADREL_PATH, workspace.root());
    engine.initialize();
    const struct {
      std::string tool;
      Json arguments;
      double output_seconds;  // 0: no output
    } calls[] = {
        {"video_render_captions",
         {{"input_path", input},
          {"creative_prompt", "white captions"},
          {"avoid_regions", Json::array()},
          {"cues", {{{"start_seconds", 1}, {"end_seconds", 2}, {"text", "Hello"}}}},
          {"output_name", "captions.mp4"}},
         4},
        {"video_render_broll",
         {{"a_roll_path", input},
          {"b_roll_path", "broll.mp4"},
          {"placements", {{{"start_seconds", 1}, {"end_seconds", 2}, {"b_roll_start_seconds", 0}}}},
          {"output_name", "broll-over.mp4"}},
         4},
        {"video_render_cut", {{"input_path", input}, {"keep_ranges", {range(2.5, 4)}}, {"output_name", "end.mp4"}},
         1.5},
        {"video_detect_silence", {{"input_path", input}}, 0},
        {"video_remove_silence", {{"input_path", input}, {"output_name", "tight.mp4"}}, 0},
        {"video_render_cut", {{"input_path", input}, {"keep_ranges", {range(0, 10)}}, {"output_name", "past.mp4"}},
         0},
    };
    for (std::size_t id = 0; id < std::size(calls); ++id) {
      engine.send(testing::EngineSession::tool_call(id, calls[id].tool, calls[id].arguments));
    }
    std::map<std::size_t, Json> results;
    for (std::size_t answered = 0; answered < std::size(calls); ++answered) {
      const std::string line = engine.receive(std::chrono::seconds(60));
      ASSERT_FALSE(line.empty()) << name << ": a call did not answer within a minute";
      const Json answer = Json::parse(line);
      results[answer["id"].get<std::size_t>()] = answer["result"];
    }
    for (std::size_t id = 0; id < 5; ++id) {
      const Json& result = results[id];
      const std::string text = result["content"][0]["text"];
      ASSERT_FALSE(result.value("isError", false)) << name << " " << calls[id].tool << ": " << text;
      const Json value = Json::parse(text);
      if (!value.contains("output_path")) continue;
      const testing::StreamLengths lengths =
          testing::stated_stream_lengths(workspace.root() / value["output_path"].get<std::string>());
      double expected = calls[id].output_seconds;
      if (calls[id].tool == "video_remove_silence") {
        expected = 0;
        for (const auto& kept : value["kept_ranges"]) expected += kept["end_seconds"].get<double>() - kept["start_seconds"].get<double>();
        EXPECT_LT(expected, 3.3) << name << ": the silent second is removed";
      }
      EXPECT_NEAR(lengths.sound, expected, kSoundSlack) << name << " " << calls[id].tool;
      // The content's picture, or, where its last picture is held, the sound that ends it.
      const auto near = [&](double target) { return std::fabs(lengths.picture - target) <= kHalfPicture + 0.001; };
      EXPECT_TRUE(near(expected) || near(lengths.sound))
          << name << " " << calls[id].tool << ": picture " << lengths.picture << ", sound " << lengths.sound;
    }
    const Json detected = Json::parse(results[3]["content"][0]["text"].get<std::string>());
    ASSERT_EQ(detected["intervals"].size(), 1u) << name << ": " << detected.dump();
    for (const auto& silence : detected["intervals"]) {
      EXPECT_NEAR(silence["start_seconds"].get<double>(), 2, 0.05) << name;
      EXPECT_NEAR(silence["end_seconds"].get<double>(), 3, 0.05) << name;
    }
    EXPECT_NEAR(detected["duration_seconds"].get<double>(), 4, kSoundSlack) << name;
    const Json& past = results[5];
    EXPECT_TRUE(past.value("isError", false)) << name;
    const std::string refusal = past["content"][0]["text"];
    EXPECT_TRUE(refusal.starts_with(input + " holds 4")) << refusal;
    const std::string stated = kind == StatedLength::avi_longer ? "143165576.5" : name.ends_with("longer") ? "1000000000" : "1";
    EXPECT_NE(refusal.find(" seconds of media, but its header states " + stated + " seconds: range 0 exceeds media duration 4"),
              std::string::npos)
        << refusal;
  }
}

INSTANTIATE_TEST_SUITE_P(Headers, StatedLengthTest,
                         ::testing::Values(testing::StatedLength::mp4_longer, testing::StatedLength::mp4_shorter,
                                           testing::StatedLength::matroska_longer,
                                           testing::StatedLength::matroska_shorter, testing::StatedLength::avi_longer),
                         [](const auto& info) { return testing::stated_length_name(info.param); });

}  // namespace
}  // namespace zuvo
