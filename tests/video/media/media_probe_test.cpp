/*
 * Runs the real ffprobe on small fixtures and checks both what a probe returns and what it
 * records. probe_media takes a path relative to the workspace, resolves it and then launches
 * ffprobe; run_ffprobe is given the resolved file as well. Each test reads the result first and
 * then, where it matters, the inspect events left in the engine's performance report. Those events
 * tell apart a probe that succeeded, one that ran and failed, one that never launched, and a path
 * refused before any launch.
 */
#include "video/media/media_probe.h"

#include <gtest/gtest.h>

#include "support/media_fixtures.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "video/performance/performance_report.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

using testing::Media;

// Copies the inspect events out of a snapshot, so events of other stages cannot upset the counts
// the tests expect.
std::vector<StageEvent> inspect_events(const EngineContext& context) {
  std::vector<StageEvent> out;
  for (const auto& event : context.performance->snapshot().events) {
    if (event.stage == PerformanceStage::inspect) out.push_back(event);
  }
  return out;
}

class MediaProbeTest : public ::testing::Test {
 protected:
  testing::TempWorkspace workspace_;
  // Must stay below workspace_: members are built in declaration order, and the engine needs the
  // workspace's root. It is also destroyed first, while the folder still exists.
  testing::TestEngine engine_{workspace_.root()};
};

TEST_F(MediaProbeTest, CommandLineIsTheProbesOwn) {
  const auto command = ffprobe_command("/opt/zuvo/ffprobe", "/w/clips/a b.mp4");
  EXPECT_EQ(command.program, "/opt/zuvo/ffprobe");
  // The path is one argument of its own, so the space in "a b.mp4" needs no quoting.
  EXPECT_EQ(command.args,
            (std::vector<std::string>{"-v", "error", "-show_entries",
                                      "format=duration,format_name,size:stream=codec_type,codec_name,pix_fmt,width,height,"
                                      "sample_aspect_ratio,r_frame_rate,time_base,duration,sample_rate,channels:"
                                      "stream_tags=rotate:stream_side_data=rotation",
                                      "-of", "json", "/w/clips/a b.mp4"}));
  EXPECT_FALSE(command.stdin_bytes.has_value());
  // Both streams must be kept: stdout carries the JSON, and stderr the message that a failed probe
  // quotes.
  EXPECT_FALSE(command.discard_stdout || command.discard_stderr);
}

TEST_F(MediaProbeTest, ProbesAVideoWithAudio) {
  const auto file = testing::copy_media_fixture(Media::video_with_audio, workspace_.path("clips"), "talk.mp4");
  const auto info = engine_.run(probe_media(engine_.context(), "clips/talk.mp4"));
  ASSERT_TRUE(info.ok()) << info.error().single_line();
  EXPECT_EQ(info->path, "clips/talk.mp4");
  // Loose on purpose, as audio comes in whole AAC frames and the container's length need not be
  // exactly 2 s.
  EXPECT_NEAR(info->duration_seconds, 2.0, 0.1);
  EXPECT_EQ(info->size_bytes, std::filesystem::file_size(file));
  // FFprobe names the demuxer's whole family here, not the one format that the file's extension
  // suggests.
  EXPECT_EQ(info->format_name, "mov,mp4,m4a,3gp,3g2,mj2");
  EXPECT_TRUE(info->has_video);
  EXPECT_TRUE(info->has_audio);
  EXPECT_EQ(info->width, std::optional<U64>(320));
  EXPECT_EQ(info->height, std::optional<U64>(240));
  EXPECT_EQ(info->display_width, std::optional<U64>(320));
  EXPECT_EQ(info->display_rotation_degrees, 0);
  EXPECT_EQ(info->video_codec, "h264");
  EXPECT_EQ(info->audio_codec, "aac");
  EXPECT_EQ(info->frame_rate, "25/1");
  EXPECT_EQ(info->pixel_format, "yuv420p");
  // The pixel format is for callers in memory only; the written record leaves it out.
  EXPECT_FALSE(Json(write_record(*info)).contains("pixel_format"));
  EXPECT_EQ(info->sample_rate, "48000");
  EXPECT_EQ(info->channels, std::optional<U64>(2));

  const auto events = inspect_events(engine_.context());
  // Stops the test here on a wrong count, since the next line indexes the first event.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].status, StageStatus::succeeded);
}

TEST_F(MediaProbeTest, ProbesAudioOnlyAndRotatedFiles) {
  const auto audio = testing::copy_media_fixture(Media::audio_only, workspace_.root(), "voice.m4a");
  // Takes the name to report and the file to open separately, so this call skips the path
  // resolution that probe_media does.
  const auto sound = engine_.run(run_ffprobe(engine_.context(), "voice.m4a", audio));
  ASSERT_TRUE(sound.ok()) << sound.error().single_line();
  EXPECT_FALSE(sound->has_video);
  EXPECT_TRUE(sound->has_audio);
  // Video fields are absent rather than zero when there is no video stream; the rotation below is
  // a plain number and stays 0.
  EXPECT_EQ(sound->width, std::nullopt);
  EXPECT_EQ(sound->display_width, std::nullopt);
  EXPECT_EQ(sound->video_codec, std::nullopt);
  EXPECT_EQ(sound->frame_rate, std::nullopt);
  EXPECT_EQ(sound->display_rotation_degrees, 0);
  EXPECT_EQ(sound->audio_codec, "aac");

  testing::copy_media_fixture(Media::rotated_video, workspace_.root(), "phone.mp4");
  const auto turned = engine_.run(probe_media(engine_.context(), "phone.mp4"));
  ASSERT_TRUE(turned.ok()) << turned.error().single_line();
  EXPECT_EQ(turned->display_rotation_degrees, 90);
  // Width stays as coded, while the display size has its sides swapped by the quarter turn:
  // 320x240 is shown as 240x320.
  EXPECT_EQ(turned->width, std::optional<U64>(320));
  EXPECT_EQ(turned->display_width, std::optional<U64>(240));
  EXPECT_EQ(turned->display_height, std::optional<U64>(320));
}

TEST_F(MediaProbeTest, UnreadableFileQuotesFfprobesErrorAndIsStillMeasured) {
  workspace_.write("clips/broken.mp4", "this is not a video");
  const auto info = engine_.run(probe_media(engine_.context(), "clips/broken.mp4"));
  ASSERT_FALSE(info.ok());
  const std::string message = info.error().single_line();
  // rfind from position 0 matches only a prefix, so the message must open with the path as the
  // caller gave it, not the resolved one.
  EXPECT_EQ(message.rfind("ffprobe could not inspect clips/broken.mp4: ", 0), 0u) << message;
  EXPECT_NE(message.find("Invalid data found when processing input"), std::string::npos) << message;
  const auto events = inspect_events(engine_.context());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].status, StageStatus::failed);
  // An exit code shows that ffprobe did start and then gave up, unlike the launch failure in the
  // next test.
  EXPECT_EQ(events[0].exit_code, std::optional<I32>(1));
}

TEST_F(MediaProbeTest, MissingFfprobeIsALaunchFailure) {
  testing::copy_media_fixture(Media::silent_video, workspace_.root(), "quiet.mp4");
  // A copy, so the bad tool path stays in this test. The copy still shares the performance
  // recorder, which is why the event can be read through engine_ below.
  EngineContext context = engine_.context();
  context.tools.ffprobe = workspace_.path("no-such-ffprobe");
  const auto info = engine_.run(probe_media(context, "quiet.mp4"));
  ASSERT_FALSE(info.ok());
  // The chain runs from the outer message to its cause, here the system's own error text.
  EXPECT_EQ(info.error().chain(),
            (std::vector<std::string>{"failed to launch ffprobe", "No such file or directory (os error 2)"}));
  const auto events = inspect_events(engine_.context());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].status, StageStatus::launch_failed);
}

TEST_F(MediaProbeTest, ResolutionErrorsAreReturnedUnchangedWithoutRunningFfprobe) {
  workspace_.write("notes.txt", "not media");
  for (const char* path : {"missing.mp4", "../outside.mp4", "notes.txt"}) {
    const auto info = engine_.run(probe_media(engine_.context(), path));
    ASSERT_FALSE(info.ok()) << path;
    // Resolving the same path directly gives the expected error, so the test holds whatever the
    // wording, as long as probe_media adds no context to it.
    const auto direct = resolve_video_input(engine_.context().workspace_root, path);
    ASSERT_FALSE(direct.ok()) << path;
    EXPECT_EQ(info.error().chain(), direct.error().chain()) << path;
  }
  // Checked after all three paths: a refused input must leave no event, not even a failed one.
  EXPECT_TRUE(inspect_events(engine_.context()).empty());
}

}  // namespace
}  // namespace zuvo
