// The silence tools on a clip with known silences, through their call routes, and the
// detection of files that hold less than their container declares, through the built engine.
#include <gtest/gtest.h>

#include "support/artifact_listing.h"
#include "support/audio_fixtures.h"
#include "support/engine_session.h"
#include "support/media_fixtures.h"
#include "support/stub_program.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "support/tool_call.h"
#include "video/media/media_probe.h"
#include "video/performance/performance_report.h"
#include "video/silence/audio_read_check.h"
#include "video/silence/silence_detection.h"
#include "video/tools/silence_tools.h"

namespace zuvo {
namespace {

// Detection boundaries must land within one frame of the 25 fps clip.
constexpr double kFrameSeconds = 1.0 / 25;

// Gives each test a fresh workspace that already holds media/talk.mov, and an engine rooted in it.
// The tools are called through their registrations, so argument parsing and the wording of errors
// are covered along with the results.
class SilenceToolsTest : public ::testing::Test {
 protected:
  SilenceToolsTest() {
    testing::copy_audio_fixture(testing::AudioMedia::known_silences, workspace_.path("media"), "talk.mov");
  }

  // For calls that must succeed. An error is recorded with its text as a test failure, and a null
  // value is returned because an error text is not JSON to parse. EXPECT is used since a gtest
  // ASSERT cannot stand in a function that returns a value.
  OrderedJson answer_json(const ToolRegistration& tool, const Json& arguments) {
    const auto answer = testing::call_tool(engine_, tool, arguments);
    EXPECT_FALSE(answer.is_error) << answer.text;
    return answer.is_error ? OrderedJson() : OrderedJson::parse(answer.text);
  }
  // The counterpart for calls that must be refused. It returns the text even when the call
  // succeeded, so the caller's comparison then fails too and shows what came back.
  std::string error_text(const ToolRegistration& tool, const Json& arguments) {
    const auto answer = testing::call_tool(engine_, tool, arguments);
    EXPECT_TRUE(answer.is_error) << answer.text;
    return answer.text;
  }

  // Must stay declared before engine_, whose initializer reads its root; members are built in
  // declaration order and destroyed in reverse.
  testing::TempWorkspace workspace_;
  testing::TestEngine engine_{workspace_.root()};
};

TEST_F(SilenceToolsTest, DetectsTheKnownSilencesWithinAFrame) {
  // The defaults (-35 dB, 0.8 s) find only the 1.5 s silence.
  const OrderedJson defaults = answer_json(video_detect_silence_tool(), {{"input_path", "media/talk.mov"}});
  std::vector<std::string> keys;
  for (const auto& [key, value] : defaults.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"input_path", "duration_seconds", "noise_db", "minimum_duration_seconds",
                                            "silence_count", "total_silence_seconds", "intervals"}));
  EXPECT_EQ(defaults["noise_db"], -35.0);
  EXPECT_EQ(defaults["minimum_duration_seconds"], 0.8);
  // Asserted, not just expected, because the lines below read the first interval.
  ASSERT_EQ(defaults["silence_count"], 1);
  EXPECT_NEAR(defaults["intervals"][0]["start_seconds"].get<double>(), testing::kFirstSilenceStart, kFrameSeconds);
  EXPECT_NEAR(defaults["intervals"][0]["end_seconds"].get<double>(), testing::kFirstSilenceEnd, kFrameSeconds);
  EXPECT_NEAR(defaults["total_silence_seconds"].get<double>(), testing::kFirstSilenceEnd - testing::kFirstSilenceStart,
              kFrameSeconds);
  EXPECT_NEAR(defaults["duration_seconds"].get<double>(), testing::kKnownSilencesDuration, kFrameSeconds);

  // The lower noise level is the stricter one: sound quieter than -50 dB is also quieter than -35
  // dB. The second silence was therefore left out above by its length, and the shorter minimum is
  // what lets it in.
  const OrderedJson shorter = answer_json(video_detect_silence_tool(),
                                          {{"input_path", "media/talk.mov"}, {"minimum_duration_seconds", 0.3}, {"noise_db", -50}});
  ASSERT_EQ(shorter["silence_count"], 2);
  EXPECT_NEAR(shorter["intervals"][1]["start_seconds"].get<double>(), testing::kSecondSilenceStart, kFrameSeconds);
  EXPECT_NEAR(shorter["intervals"][1]["end_seconds"].get<double>(), testing::kSecondSilenceEnd, kFrameSeconds);
  // Detection only reports; it must leave nothing in the artifacts folder.
  EXPECT_EQ(testing::artifact_names(engine_.context().artifacts_dir), std::set<std::string>{});
}

TEST_F(SilenceToolsTest, ContinuousSoundHasNoSilence) {
  testing::copy_media_fixture(testing::Media::video_with_audio, workspace_.path("media"), "tone.mp4");
  const OrderedJson result = answer_json(video_detect_silence_tool(), {{"input_path", "media/tone.mp4"}});
  EXPECT_EQ(result["silence_count"], 0);
  EXPECT_EQ(result["total_silence_seconds"], 0.0);
  // With nothing found the key is still there and holds an empty array, so a reader can loop over
  // it without a special case.
  EXPECT_EQ(result["intervals"], OrderedJson::array());
}

TEST_F(SilenceToolsTest, RefusalsBeforeFfmpegRuns) {
  testing::copy_media_fixture(testing::Media::silent_video, workspace_.path("media"), "mute.mp4");
  // Ends the messages about values out of range or unsuitable input. The message for an argument
  // of the wrong type, further down, does not carry it.
  const std::string retry = ". Correct the input and retry.";
  EXPECT_EQ(error_text(video_detect_silence_tool(), {{"input_path", "media/mute.mp4"}}),
            "input has no audio stream, so silence cannot be detected" + retry);
  EXPECT_EQ(error_text(video_detect_silence_tool(), {{"input_path", "media/talk.mov"}, {"minimum_duration_seconds", 0.04}}),
            "minimum_duration_seconds must be between 0.05 and 60" + retry);
  // The padding is checked before anything else, out-of-range noise included.
  EXPECT_EQ(error_text(video_remove_silence_tool(), {{"input_path", "media/absent.mov"}, {"output_name", "x.mp4"},
                                                     {"padding_seconds", 2.5}, {"noise_db", 3}}),
            "padding_seconds must be between 0 and 2" + retry);
  // A number given as a string is refused, not converted.
  EXPECT_EQ(error_text(video_detect_silence_tool(), {{"input_path", "media/talk.mov"}, {"noise_db", "-40"}}),
            "failed to deserialize parameters: invalid type: string \"-40\", expected f64");
  // Counts over all the calls above, so a refusal that came only after detection had started would
  // show here.
  EXPECT_EQ(engine_.stage_runs(PerformanceStage::silence_detection), 0u);
}

TEST_F(SilenceToolsTest, AFailedFfmpegRunQuotesItsStandardError) {
  // Stands in for ffmpeg: it writes two lines with a blank one between them to standard error and
  // exits with 3. The expected message drops the blank line and joins the others with a bar.
  const auto stub = testing::write_stub_program(workspace_.path("bin/ffmpeg"),
                                                "printf 'first\\n\\nlast words\\n' >&2\nexit 3");
  // Works on a copy of the context, so that only the runs below see the replaced program.
  EngineContext failing = engine_.context();
  failing.tools.ffmpeg = stub;
  const auto failed = engine_.run(detect_silence(failing, "media/talk.mov", -35, 0.8));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().single_line(), "ffmpeg silence detection failed for media/talk.mov: first | last words");

  // No program is written at this path, so the failure comes from the launch and not from an exit
  // code, and there is no standard error to quote.
  failing.tools.ffmpeg = workspace_.path("bin/no-such-ffmpeg");
  const auto unlaunched = engine_.run(detect_silence(failing, "media/talk.mov", -35, 0.8));
  ASSERT_FALSE(unlaunched.ok());
  EXPECT_EQ(unlaunched.error().message(), "failed to launch ffmpeg silence detection");
  // The launch message has one more entry beneath it in the chain, and that must not be lost.
  EXPECT_EQ(unlaunched.error().chain().size(), 2u);
}

// Uses the defaults throughout. The 1.5 s silence keeps 0.1 s of padding on each side, so about
// 1.3 s goes; the second, shorter silence is below the default minimum and stays in.
TEST_F(SilenceToolsTest, RemovesTheSilenceKeepingPadding) {
  const OrderedJson result = answer_json(video_remove_silence_tool(),
                                         {{"input_path", "media/talk.mov"}, {"output_name", "tight.mp4"}});
  std::vector<std::string> keys;
  for (const auto& [key, value] : result.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"audio_fade_ms", "applied_audio_fade_seconds", "acceleration", "encoder",
                                            "input_path", "output_path", "input_duration_seconds",
                                            "output_duration_seconds", "kept_ranges", "removed_seconds"}));
  EXPECT_EQ(result["audio_fade_ms"], 5);
  EXPECT_EQ(result["output_path"], ".marlet/artifacts/tight.mp4");
  const auto& kept = result["kept_ranges"];
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0]["start_seconds"], 0.0);
  // Each edge moves to the start of the first frame at or after it (give or take the
  // detector's millisecond).
  const auto on_the_next_frame = [](const OrderedJson& edge, double asked) {
    // At 25 fps frames start every 0.04 s, so an edge asked for at 1.1 s would move to frame 28,
    // at 1.12 s. Moving back, or by more than one frame, is wrong.
    const double seconds = edge.get<double>();
    EXPECT_GE(seconds, asked - 0.001);
    EXPECT_LT(seconds, asked + kFrameSeconds + 0.001);
  };
  on_the_next_frame(kept[0]["end_seconds"], testing::kFirstSilenceStart + 0.1);
  on_the_next_frame(kept[1]["start_seconds"], testing::kFirstSilenceEnd - 0.1);
  const double removed = testing::kFirstSilenceEnd - testing::kFirstSilenceStart - 0.2;
  // Both edges of the cut can move by up to a frame, which makes two frames of tolerance. The
  // output duration below gets a third, as the input's own length is only matched to within a
  // frame.
  EXPECT_NEAR(result["removed_seconds"].get<double>(), removed, 2 * kFrameSeconds);
  EXPECT_NEAR(result["output_duration_seconds"].get<double>(), testing::kKnownSilencesDuration - removed,
              3 * kFrameSeconds);

  // The cut has no long silence left.
  const OrderedJson after = answer_json(video_detect_silence_tool(), {{"input_path", ".marlet/artifacts/tight.mp4"}});
  // What is left is the 0.2 s of padding at the join and the second silence, both shorter than the
  // 0.8 s minimum.
  EXPECT_EQ(after["silence_count"], 0);
}

TEST_F(SilenceToolsTest, WithoutSilenceTheWholeInputIsRendered) {
  testing::copy_media_fixture(testing::Media::video_with_audio, workspace_.path("media"), "tone.mp4");
  // Also shows that a fade of 0 is valid and that an explicit null for quality is accepted.
  const OrderedJson result = answer_json(
      video_remove_silence_tool(),
      {{"input_path", "media/tone.mp4"}, {"output_name", "same.mp4"}, {"audio_fade_ms", 0}, {"quality", nullptr}});
  ASSERT_EQ(result["kept_ranges"].size(), 1u);
  EXPECT_EQ(result["kept_ranges"][0]["start_seconds"], 0.0);
  // Exact equality, with no frame tolerance: when nothing is cut, the only range must end at the
  // very duration that is reported.
  EXPECT_EQ(result["kept_ranges"][0]["end_seconds"], result["input_duration_seconds"]);
  EXPECT_EQ(result["removed_seconds"], 0.0);
  EXPECT_EQ(result["audio_fade_ms"], 0);
  // The list has one entry for the single kept range, and a fade of 0 ms is written as 0.0, not as
  // null or an empty list.
  EXPECT_EQ(to_compact_json(result["applied_audio_fade_seconds"]), "[0.0]");
}

// Unlike the padding, which is refused before anything runs, the fade is checked only once the
// render is reached. The value 201 is one past the limit, so detection has run once by then but no
// output has been started.
TEST_F(SilenceToolsTest, TheFadeLimitIsTheRendersAfterDetection) {
  const std::string text = error_text(video_remove_silence_tool(), {{"input_path", "media/talk.mov"},
                                                                    {"output_name", "tight.mp4"},
                                                                    {"audio_fade_ms", 201}});
  EXPECT_EQ(text, "audio_fade_ms must be between 0 and 200. Correct the input and retry.");
  EXPECT_EQ(engine_.stage_runs(PerformanceStage::silence_detection), 1u);
  EXPECT_EQ(testing::artifact_names(engine_.context().artifacts_dir), std::set<std::string>{});
}

// FFmpeg reads such a file up to where its data ends, says "partial file" and exits 0: a
// detection that trusted the exit would report no silence in audio it never heard.
TEST(SilenceDetectionOfLyingMediaTest, AFileShortOfItsDeclaredDurationIsRefused) {
  testing::TempWorkspace workspace;
  testing::copy_fixture_file(testing::lying_media_fixture(testing::LyingMedia::cut_short_past_last_keyframe),
                             workspace.root(), "short.mp4");
  testing::copy_fixture_file(testing::lying_media_fixture(testing::LyingMedia::forged_duration), workspace.root(),
                             "forged.mp4");
  testing::copy_media_fixture(testing::Media::video_with_audio, workspace.root(), "whole.mp4");
  // Whole, but its sound ends two seconds before its picture.
  testing::copy_fixture_file(
      testing::cached_fixture({"sound_ends_first.mp4",
                               {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=4", "-f", "lavfi", "-i",
                                "sine=frequency=440:sample_rate=48000:duration=2", "-c:v", "libx264", "-preset",
                                "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"}}),
      workspace.root(), "quiet-end.mp4");
  // Runs the engine as a separate program over the same workspace. The session has to be
  // initialized before the first tool call is sent.
  testing::EngineSession engine(ZUVO_KADREL_PATH, workspace.root());
  engine.initialize();
  // The message is matched as a prefix and the found part separately, so the decimals between them
  // may vary. Where a case has no message, those two checks accept any text and isError alone
  // decides. The last input holds 2 s of sound under 4 s of picture and must still pass.
  const struct {
    std::string input;
    std::string message;  // empty: detected
    std::string found;
  } cases[] = {
      {"short.mp4", "ffmpeg silence detection read only part of short.mp4: expected 4.", ", found 2."},
      // Its header states 1e9 s: what it holds is listed, and detection works on that.
      {"forged.mp4", "", ""},
      {"whole.mp4", "", ""},
      {"quiet-end.mp4", "", ""},
  };
  int id = 0;
  for (const auto& c : cases) {
    engine.send(testing::EngineSession::tool_call(++id, "video_detect_silence", {{"input_path", c.input}}));
    const Json answer = engine.receive_json();
    // Stops at the first answer that does not match its request, since every later answer would
    // then be compared with the wrong case.
    ASSERT_EQ(answer["id"], id) << c.input << ": " << answer.dump();
    const std::string text = answer["result"]["content"][0]["text"];
    EXPECT_EQ(answer["result"]["isError"], !c.message.empty()) << c.input << ": " << text;
    EXPECT_TRUE(text.starts_with(c.message)) << c.input << ": " << text;
    EXPECT_NE(text.find(c.found), std::string::npos) << c.input << ": " << text;
  }
}

// Audio shorter than the container is accepted only when the streams explain it. With a 4 s
// container, 2.0 s read passes if the audio stream declares 2.005 s and the video 4 s, but not if
// the audio stream declares 4.021 s. If no stream is as long as the container, or none states a
// duration, the container's own figure is what is expected.
TEST(AudioReadCheckTest, WhatTheRunReadAgainstWhatTheFileDeclares) {
  const struct {
    const char* name;
    double container;
    const char* streams;  // the stream durations command's answer
    double read;
    const char* message;  // empty: whole
  } cases[] = {
      {"read to the container's end", 4.022, "", 4.0, ""},
      {"past it", 4.0, "", 4.3, ""},
      {"cut short: the audio stream declares what is missing", 4.022,
       "codec_type=video|duration=4.000000\ncodec_type=audio|duration=4.021333\n", 2.06,
       "expected 4.021 seconds, found 2.06 seconds"},
      {"the sound ends before the picture", 4.0,
       "codec_type=video|duration=4.000000\ncodec_type=audio|duration=2.005333\n", 2.0, ""},
      {"a forged container that no stream backs", 1e9,
       "codec_type=video|duration=4.000000\ncodec_type=audio|duration=4.000000\n", 4.0,
       "expected 1000000000 seconds, found 4 seconds"},
      {"no stream durations to go by", 4.0, "codec_type=video|duration=N/A\ncodec_type=audio|duration=N/A\n", 2.0,
       "expected 4 seconds, found 2 seconds"},
  };
  for (const auto& c : cases) {
    DeclaredDurations declared;
    declared.container_seconds = c.container;
    // Adds what the streams declare to the same object that already holds the container's
    // duration; the check needs both.
    read_stream_durations(c.streams, declared);
    // The last argument leaves a little slack: the first case reads 4.0 of 4.022 s, which is 0.022
    // s short and still whole.
    const Status whole = check_whole_audio_read(declared, c.read, 0.04);
    if (std::string(c.message).empty()) {
      EXPECT_TRUE(whole.ok()) << c.name << ": " << whole.error().single_line();
    } else {
      ASSERT_FALSE(whole.ok()) << c.name;
      EXPECT_EQ(whole.error().single_line(), c.message) << c.name;
    }
  }
}

}  // namespace
}  // namespace zuvo
