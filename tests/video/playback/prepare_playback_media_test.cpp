// Playback copies of real media made with FFmpeg.
#include <gtest/gtest.h>

#include "support/artifact_listing.h"
#include "support/audio_fixtures.h"
#include "support/lineage_records.h"
#include "support/media_fixtures.h"
#include "support/stub_program.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "video/media/media_probe.h"
#include "video/performance/performance_report.h"
#include "video/playback/prepare_playback.h"
#include "video/sound_lineage/audio_lineage.h"
#include "video/workspace/file_stamp.h"

namespace zuvo {
namespace {

// Runs prepare_playback on small media files in a temporary workspace and examines what it leaves
// behind: the result, the artifacts folder, the streams and the lineage record. The first two
// tests follow a copy that succeeds, with the audio copied or encoded. The others cover refusals
// before any conversion, a copy that fails validation and a run of FFmpeg that fails. For the last
// two, a stub script takes FFmpeg's place in a copy of the engine's context.
class PlaybackCopyTest : public ::testing::Test {
 protected:
  Result<Json> copy(const std::string& input, const std::string& output) {
    return engine_.run(prepare_playback(engine_.context(), input, output));
  }
  std::filesystem::path artifact(const std::string& name) const { return engine_.context().artifacts_dir / name; }
  Lineage lineage_of(const std::string& name) const {
    return testing::recorded_lineage(engine_.context().artifacts_dir, artifact(name)).value();
  }

  // The engine is built on the workspace's root, so the workspace is declared first and also
  // outlives it.
  testing::TempWorkspace workspace_;
  testing::TestEngine engine_{workspace_.root()};
};

TEST_F(PlaybackCopyTest, AacAudioAndPictureAreCopiedPacketForPacket) {
  const auto master = testing::copy_media_fixture(testing::Media::video_with_audio, workspace_.path("media"), "master.mp4");
  const auto result = copy("media/master.mp4", "web.mp4");
  ASSERT_TRUE(result.ok()) << result.error().single_line();
  Json expected = Json::parse(R"({"audio_codec":"aac","audio_stream_copied":true,"input_path":"media/master.mp4",
    "output_path":".marlet/artifacts/web.mp4","video_stream_copied":true,
    "validation":"container/picture/timeline passed; editorial acceptance unchanged"})");
  // The exact length depends on the written container, so it is taken over from the result, which
  // lets the rest be compared as a whole. The next check holds it to within 0.1 s of 2 s.
  expected["duration_seconds"] = (*result)["duration_seconds"];
  EXPECT_EQ(*result, expected);
  EXPECT_NEAR((*result)["duration_seconds"].get<double>(), 2.0, 0.1);
  // Streams are hashed one by one because the container around them is written anew, so the two
  // files need not be equal as a whole.
  EXPECT_EQ(testing::stream_hash(artifact("web.mp4"), "v:0"), testing::stream_hash(master, "v:0"));
  EXPECT_EQ(testing::stream_hash(artifact("web.mp4"), "a:0"), testing::stream_hash(master, "a:0"));
  const Lineage lineage = lineage_of("web.mp4");
  EXPECT_EQ(lineage.operation, LineageOperation::copy);
  // Copied packets lose nothing, so the lossy count stays at zero; the encoding test below expects
  // one.
  EXPECT_EQ(lineage.lossy_generations.value, 0u);
  EXPECT_EQ(lineage.source_paths, std::vector<std::string>{"media/master.mp4"});
}

TEST_F(PlaybackCopyTest, LosslessAudioIsEncodedOnceToAac) {
  const auto master = testing::copy_audio_fixture(testing::AudioMedia::h264_flac_mkv, workspace_.path("media"), "master.mkv");
  const auto result = copy("media/master.mkv", "web.mp4");
  ASSERT_TRUE(result.ok()) << result.error().single_line();
  EXPECT_EQ((*result)["audio_stream_copied"], false);
  EXPECT_EQ((*result)["audio_codec"], "aac");
  EXPECT_EQ(testing::stream_hash(artifact("web.mp4"), "v:0"), testing::stream_hash(master, "v:0"));
  // The written file is probed as well, so the codec is confirmed from the media and not only from
  // the result's own field.
  const auto probed = engine_.run(probe_media(engine_.context(), ".marlet/artifacts/web.mp4"));
  ASSERT_TRUE(probed.ok());
  EXPECT_EQ(probed->audio_codec, "aac");
  const Lineage lineage = lineage_of("web.mp4");
  // The picture is still copied, but encoding FLAC to AAC makes the operation an edit and adds one
  // lossy generation.
  EXPECT_EQ(lineage.operation, LineageOperation::edit);
  EXPECT_EQ(lineage.lossy_generations.value, 1u);
}

TEST_F(PlaybackCopyTest, UnsuitableInputsAreRefusedBeforeAnythingIsWritten) {
  testing::copy_audio_fixture(testing::AudioMedia::hevc_aac_mp4, workspace_.path("media"), "hevc.mp4");
  testing::copy_media_fixture(testing::Media::silent_video, workspace_.path("media"), "silent.mp4");
  testing::copy_audio_fixture(testing::AudioMedia::h264_mp3_mp4, workspace_.path("media"), "mp3.mp4");
  const std::string needs_h264 =
      "playback copy requires H264 video with audio; use the renderer for other video codecs";
  const struct {
    const char* input;
    std::string message;
  } cases[] = {
      {"media/hevc.mp4", needs_h264},
      {"media/silent.mp4", needs_h264},
      {"media/mp3.mp4", "playback conversion requires AAC or lossless audio; rebuild from the lossless master"},
  };
  // All three inputs ask for the same output name. None may leave a file there, so a single look
  // at the folder after the loop covers them all.
  for (const auto& c : cases) {
    const auto result = copy(c.input, "web.mp4");
    ASSERT_FALSE(result.ok()) << c.input;
    EXPECT_EQ(result.error().single_line(), c.message);
  }
  EXPECT_EQ(testing::artifact_names(engine_.context().artifacts_dir), std::set<std::string>{});
  // The refusals also come before the audio_mix stage is run at all.
  EXPECT_EQ(engine_.stage_runs(PerformanceStage::audio_mix), 0u);
}

TEST_F(PlaybackCopyTest, AnExistingArtifactIsNeverReplaced) {
  testing::copy_media_fixture(testing::Media::video_with_audio, workspace_.path("media"), "master.mp4");
  // Takes the output name beforehand with known text, so that both a replacement and a deletion
  // would show.
  workspace_.write(".marlet/artifacts/web.mp4", "the user's file");
  const auto taken = copy("media/master.mp4", "web.mp4");
  ASSERT_FALSE(taken.ok());
  EXPECT_EQ(taken.error().single_line(), "artifact already exists; choose a new output_name: web.mp4");
  EXPECT_EQ(testing::read_file(artifact("web.mp4")), "the user's file");

  // No file has the name web.mov, so this refusal comes from the extension alone.
  const auto wrong_kind = copy("media/master.mp4", "web.mov");
  ASSERT_FALSE(wrong_kind.ok());
  EXPECT_EQ(wrong_kind.error().single_line(), "output_name must end with .mp4");
  EXPECT_EQ(engine_.stage_runs(PerformanceStage::audio_mix), 0u);
  EXPECT_EQ(testing::artifact_names(engine_.context().artifacts_dir), std::set<std::string>{"web.mp4"});
}

TEST_F(PlaybackCopyTest, ACopyFailingValidationStaysForDiagnosis) {
  const auto master =
      testing::copy_media_fixture(testing::Media::video_with_audio, workspace_.path("media"), "master.mp4");
  // A copy about 0.19 s shorter than its master, otherwise alike.
  const auto shorter = workspace_.path("shorter.mp4");
  // With -c copy the cut falls between packets, so the length is only near 1.8 s. That is why the
  // message is later compared only up to "found 1.8".
  platform::ChildCommand trim;
  trim.program = "ffmpeg";
  trim.args = {"-hide_banner", "-nostdin", "-loglevel", "error", "-i", master.string(), "-t", "1.8", "-c", "copy",
               shorter.string()};
  ASSERT_TRUE(testing::run_blocking(trim).exit.success());
  const struct {
    const char* name;
    // The first script loops over its arguments until $output holds the last one, then puts the
    // trimmed file there and exits with success, so only validation can object. The second appends
    // a byte to the master and then becomes the real FFmpeg with the same arguments, so the copy
    // itself works but its source is no longer the file that was checked.
    std::string stand_in;
    std::string mismatch;
  } cases[] = {
      // FFmpeg's output path is its last argument.
      {"short", "for output; do :; done\ncat '" + shorter.string() + "' > \"$output\"",
       "duration mismatch: expected 2 seconds, found 1.8"},
      // The source changes while the real FFmpeg copies it.
      {"changed", "printf x >> '" + master.string() + "'\nexec ffmpeg \"$@\"", "the input changed while it was copied"},
  };
  std::set<std::string> kept;
  for (const auto& c : cases) {
    // Only the FFmpeg path is replaced, and only in this copy of the context; the fixture's engine
    // keeps its own.
    EngineContext stand_in = engine_.context();
    stand_in.tools.ffmpeg = testing::write_stub_program(workspace_.path(std::string("bin/") + c.name), c.stand_in);
    const std::string output = std::string(c.name) + ".mp4";
    const auto result = engine_.run(prepare_playback(stand_in, "media/master.mp4", output));
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_TRUE(result.error().single_line().starts_with("playback output failed source/picture/timeline validation: " +
                                                         c.mismatch))
        << c.name << ": " << result.error().single_line();
    // The copy stays, without a lineage record that would vouch for it.
    kept.insert(output);
    // The set grows with each case: short.mp4 alone, then changed.mp4 as well. Comparing the whole
    // set also catches an unexpected extra file.
    EXPECT_EQ(testing::artifact_names(engine_.context().artifacts_dir), kept) << c.name;
    // An empty placeholder would carry the same name, so the size shows that the copied media was
    // kept.
    EXPECT_GT(std::filesystem::file_size(artifact(output)), 0u) << c.name;
  }
}

// Unlike a copy that fails validation, which stays, the output of a failed run is removed, so the
// same name can be used again.
TEST_F(PlaybackCopyTest, AFailedRunRemovesOnlyItsOwnOutput) {
  testing::copy_media_fixture(testing::Media::video_with_audio, workspace_.path("media"), "master.mp4");
  // The run fails after FFmpeg opened the output: the placeholder this call made goes.
  const auto stub = testing::write_stub_program(workspace_.path("bin/ffmpeg"), "echo 'muxer exploded' >&2\nexit 1");
  EngineContext failing = engine_.context();
  failing.tools.ffmpeg = stub;
  const auto result = engine_.run(prepare_playback(failing, "media/master.mp4", "web.mp4"));
  ASSERT_FALSE(result.ok());
  // What the program wrote to its error stream becomes the end of the message.
  EXPECT_EQ(result.error().single_line(), "playback conversion failed: muxer exploded");
  EXPECT_EQ(testing::artifact_names(engine_.context().artifacts_dir), std::set<std::string>{});
}

}  // namespace
}  // namespace zuvo
