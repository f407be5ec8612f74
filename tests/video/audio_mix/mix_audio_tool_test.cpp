// video_mix_audio on real media: the picture comes through bit for bit, the
// effects land in the sound, and refused requests write nothing.
#include <gtest/gtest.h>

#include "support/artifact_listing.h"
#include "support/audio_fixtures.h"
#include "support/lineage_records.h"
#include "support/media_fixtures.h"
#include "support/stub_program.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "support/tool_call.h"
#include "video/media/media_probe.h"
#include "video/performance/performance_report.h"
#include "video/sound_lineage/audio_lineage.h"
#include "video/tools/mix_audio_tool.h"
#include "video/workspace/file_stamp.h"

namespace zuvo {
namespace {

// The helper answers with the problem it found, or an empty string for none. Having a test of its
// own, a lacking FFmpeg shows up once by name beside the failures of the fixture below.
TEST(FfmpegForMixTest, InstalledFfmpegCanRunTheMixGraph) {
  EXPECT_EQ(testing::ffmpeg_mix_support_problem(), "");
}

// Gives each test its own workspace holding media/cut.mp4, which has picture and sound, and
// fx/click.wav. The engine is built from the workspace's root, so workspace_ must stay declared
// before engine_; members are destroyed in reverse, so the engine also goes first.
class MixAudioToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string problem = testing::ffmpeg_mix_support_problem();
    // A fatal failure in SetUp keeps the test body from running, so a lacking FFmpeg is reported
    // as such and not as a failed mix.
    ASSERT_TRUE(problem.empty()) << problem;
    source_ = testing::copy_media_fixture(testing::Media::video_with_audio, workspace_.path("media"), "cut.mp4");
    testing::copy_audio_fixture(testing::AudioMedia::effect_wav, workspace_.path("fx"), "click.wav");
  }

  testing::ToolAnswer mix(const Json& arguments) {
    return testing::call_tool(engine_, video_mix_audio_tool(), arguments);
  }
  // The effects pass through as given, so a test may write them as short arrays of path, start,
  // end and gain, or as objects with named fields.
  static Json arguments(const std::string& input, Json effects, const std::string& output) {
    return {{"input_path", input}, {"audio_effects", std::move(effects)}, {"output_name", output}};
  }
  std::filesystem::path artifact(const std::string& name) const { return engine_.context().artifacts_dir / name; }
  Lineage lineage_of(const std::string& name) const {
    return testing::recorded_lineage(engine_.context().artifacts_dir, artifact(name)).value();
  }
  // Takes a path relative to the workspace, as a request writes it, while artifact() builds on
  // artifacts_dir.
  MediaInfo probe(const std::string& relative) {
    return engine_.run(probe_media(engine_.context(), relative)).value();
  }

  testing::TempWorkspace workspace_;
  testing::TestEngine engine_{workspace_.root()};
  std::filesystem::path source_;
};

TEST_F(MixAudioToolTest, MixesUnderTheSoundAndCopiesThePictureBitForBit) {
  const auto answer = mix(arguments("media/cut.mp4", Json::parse(R"([["fx/click.wav", 0.5, 1, -6]])"), "mix.mp4"));
  ASSERT_FALSE(answer.is_error) << answer.text;
  // Parsed into an ordered object because the order of the keys is compared too, not just their
  // presence.
  const OrderedJson result = OrderedJson::parse(answer.text);
  std::vector<std::string> keys;
  for (const auto& [key, value] : result.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"input_path", "output_path", "video_stream_copied",
                                            "output_duration_seconds", "audio_effects"}));
  EXPECT_EQ(result["output_path"], ".marlet/artifacts/mix.mp4");
  EXPECT_EQ(result["video_stream_copied"], true);
  // The short array form comes back as objects with named fields, and the whole numbers 1 and -6
  // as 1.0 and -6.0.
  EXPECT_EQ(to_compact_json(result["audio_effects"]),
            R"([{"input_path":"fx/click.wav","start_seconds":0.5,"end_seconds":1.0,"gain_db":-6.0}])");

  // Equal hashes of the video stream show that the picture was copied and not encoded again. The
  // sound's hash has to differ, since the click is mixed in.
  EXPECT_EQ(testing::stream_hash(artifact("mix.mp4"), "v:0"), testing::stream_hash(source_, "v:0"));
  EXPECT_NE(testing::stream_hash(artifact("mix.mp4"), "a:0"), testing::stream_hash(source_, "a:0"));
  const MediaInfo mixed = probe(".marlet/artifacts/mix.mp4");
  EXPECT_EQ(mixed.audio_codec, "aac");
  // The answer must give the length of the written file itself, so a fresh probe agrees with it to
  // within 1e-9 s.
  EXPECT_NEAR(mixed.duration_seconds, result["output_duration_seconds"].get<double>(), 1e-9);

  const Lineage lineage = lineage_of("mix.mp4");
  EXPECT_EQ(lineage.operation, LineageOperation::edit);
  // The source brings no lossy generation and the AAC encode adds one. The source paths put the
  // effect before the video, although the video is FFmpeg's first input.
  EXPECT_EQ(lineage.lossy_generations.value, 1u);
  EXPECT_EQ(lineage.source_paths, (std::vector<std::string>{"fx/click.wav", "media/cut.mp4"}));

  // The AAC mix is a lossy delivery: mixing into it again is refused before FFmpeg runs.
  const std::size_t runs = engine_.stage_runs(PerformanceStage::audio_mix);
  const auto again =
      mix(arguments(".marlet/artifacts/mix.mp4", Json::parse(R"([["fx/click.wav", 1, 1.5, -6]])"), "mix2.mp4"));
  EXPECT_TRUE(again.is_error);
  EXPECT_TRUE(again.text.starts_with("audio fidelity guard: input .marlet/artifacts/mix.mp4 is a known lossy Zuvo "
                                     "delivery (1 generation(s))"))
      << again.text;
  EXPECT_EQ(engine_.stage_runs(PerformanceStage::audio_mix), runs);
}

TEST_F(MixAudioToolTest, SeveralEffectsInEveryFormatIntoAMovWithAlac) {
  const struct {
    testing::AudioMedia kind;
    const char* name;
  } formats[] = {{testing::AudioMedia::effect_mp3, "fx/a.mp3"}, {testing::AudioMedia::effect_m4a, "fx/b.m4a"},
                 {testing::AudioMedia::effect_aac, "fx/c.aac"}, {testing::AudioMedia::effect_flac, "fx/d.flac"}};
  Json effects = Json::array({{{"input_path", "fx/click.wav"}, {"start_seconds", 0}, {"end_seconds", 0.4},
                               {"gain_db", -3}}});
  // Starts move on by 0.35 s while windows last 0.4 s, so neighbours overlap: 0.3 to 0.7, 0.65 to
  // 1.05, 1 to 1.4 and 1.35 to 1.75 s. The WAV effect at 0 to 0.4 s overlaps the first of them.
  double start = 0.3;
  for (const auto& format : formats) {
    testing::copy_audio_fixture(format.kind, workspace_.root(), format.name);
    effects.push_back({{"input_path", format.name}, {"start_seconds", start}, {"end_seconds", start + 0.4},
                       {"gain_db", -12}});
    start += 0.35;
  }
  // The extension is accepted in upper case and kept so in the file's name. It also picks the
  // codec: ALAC here, where .mp4 gave AAC.
  const auto answer = mix(arguments("media/cut.mp4", effects, "mix.MOV"));
  ASSERT_FALSE(answer.is_error) << answer.text;
  EXPECT_EQ(testing::stream_hash(artifact("mix.MOV"), "v:0"), testing::stream_hash(source_, "v:0"));
  EXPECT_EQ(probe(".marlet/artifacts/mix.MOV").audio_codec, "alac");
  // ALAC is lossless: no generation is added.
  EXPECT_EQ(lineage_of("mix.MOV").lossy_generations.value, 0u);
}

TEST_F(MixAudioToolTest, ARotatedSourceKeepsItsDisplayMatrix) {
  testing::copy_media_fixture(testing::Media::rotated_video, workspace_.path("media"), "phone.mp4");
  const auto answer = mix(arguments("media/phone.mp4", Json::parse(R"([["fx/click.wav", 0, 0.5, 0]])"), "phone.mp4"));
  ASSERT_FALSE(answer.is_error) << answer.text;
  const MediaInfo source = probe("media/phone.mp4");
  const MediaInfo mixed = probe(".marlet/artifacts/phone.mp4");
  // Guards the comparison below: with a source at 0 degrees, a lost display matrix would go
  // unnoticed.
  ASSERT_NE(source.display_rotation_degrees.value, 0);
  EXPECT_EQ(mixed.display_rotation_degrees.value, source.display_rotation_degrees.value);
  EXPECT_EQ(mixed.width, source.width);
}

TEST_F(MixAudioToolTest, AFailedOrMismatchedMixRemovesItsOutput) {
  // Stand-ins for FFmpeg that write the output (the last argument) themselves.
  const std::string to_output = "for output; do :; done\n";
  // A real file with a picture but no sound. The stub that copies it exits with success, so the
  // refusal has to come from the check of the written file and not from the exit status.
  const auto no_audio = testing::media_fixture(testing::Media::silent_video);
  // The failed run leaves a partial file behind and exits with 1. Its error lines come back in the
  // message joined by " | ", with the blank line between them left out.
  const struct {
    const char* name;
    std::string body;
    std::string message;
  } cases[] = {
      {"failed run",
       to_output + "printf partial > \"$output\"\n" +
           "printf 'Error while filtering\\n\\nConversion failed!\\n' >&2\nexit 1",
       "audio-only mix failed: Error while filtering | Conversion failed!. Correct the input and retry."},
      {"picture without sound", to_output + "cat '" + no_audio.string() + "' > \"$output\"",
       "audio-only mix failed picture/timeline validation: no audio stream. Correct the input and retry."},
  };
  for (const auto& c : cases) {
    // The copy differs from the engine's context in ffmpeg alone; the other tools stay as they
    // were.
    EngineContext stand_in = engine_.context();
    stand_in.tools.ffmpeg = testing::write_stub_program(workspace_.path(std::string("bin/") + c.name), c.body);
    // Both cases ask for the same output name, so a file left by the first would get the second
    // refused as already existing, with a different message.
    const auto answer = testing::call_tool_in(
        engine_, stand_in, video_mix_audio_tool(),
        arguments("media/cut.mp4", Json::parse(R"([["fx/click.wav", 0.5, 1, -6]])"), "mix.mp4"));
    EXPECT_TRUE(answer.is_error) << c.name;
    EXPECT_EQ(answer.text, c.message) << c.name;
    // Neither the output nor a lineage record stays, so the name is free for the next try.
    EXPECT_EQ(testing::artifact_names(engine_.context().artifacts_dir), std::set<std::string>{}) << c.name;
  }
}

TEST_F(MixAudioToolTest, RefusedRequestsWriteNothing) {
  // Holds known text so that the end of the test can tell whether a refused request overwrote it.
  workspace_.write(".marlet/artifacts/taken.mp4", "the user's file");
  const Json one = Json::parse(R"([["fx/click.wav", 0.5, 1, -6]])");
  // One effect more than the 16 allowed. Repeating a valid one leaves the count as the sole ground
  // for refusal.
  Json seventeen = Json::array();
  for (int i = 0; i < 17; ++i) seventeen.push_back(one[0]);
  // Each request departs from a valid one in a single respect, so its message shows which rule
  // stopped it. The window from 1.9 to 2.6 s runs past the video's end. The request without
  // audio_effects fails while its parameters are read, so its message lacks the closing advice to
  // correct the input.
  const struct {
    Json arguments;
    std::string message;
  } cases[] = {
      {arguments("media/cut.mp4", Json::array(), "mix.mp4"),
       "audio-only mixing requires at least one requested effect. Correct the input and retry."},
      {arguments("media/cut.mp4", seventeen, "mix.mp4"),
       "at most 16 audio effects may be supplied; none were silently dropped. Correct the input and retry."},
      {arguments("media/cut.mp4", one, "mix.m4a"),
       "output_name must end with .mp4 or .mov. Correct the input and retry."},
      {arguments("media/cut.mp4", one, "taken.mp4"),
       "artifact already exists; choose a new output_name: taken.mp4. Correct the input and retry."},
      {arguments("media/cut.mp4", Json::parse(R"([["fx/click.wav", 1.9, 2.6, -6]])"), "mix.mp4"),
       "audio effect needs a finite window inside the video and gain_db between -60 and 0. Correct the input and "
       "retry."},
      {{{"input_path", "media/cut.mp4"}, {"output_name", "mix.mp4"}},
       "failed to deserialize parameters: missing field `audio_effects`"},
  };
  for (const auto& c : cases) {
    const auto answer = mix(c.arguments);
    EXPECT_TRUE(answer.is_error);
    EXPECT_EQ(answer.text, c.message);
  }
  // Checked once after the whole loop: a mix started by one of the requests would leave the count
  // above 0, and a stray output would join taken.mp4 in the listing.
  EXPECT_EQ(engine_.stage_runs(PerformanceStage::audio_mix), 0u);
  EXPECT_EQ(testing::artifact_names(engine_.context().artifacts_dir), std::set<std::string>{"taken.mp4"});
  EXPECT_EQ(testing::read_file(artifact("taken.mp4")), "the user's file");
}

}  // namespace
}  // namespace zuvo
