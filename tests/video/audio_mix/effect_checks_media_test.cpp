// validate_audio_effects against real effect files in a workspace.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/audio_fixtures.h"
#include "support/media_fixtures.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "video/audio_mix/effect_checks.h"

namespace zuvo {
namespace {

// Supplies a workspace with one real effect, `fx/click.wav`, and a made-up description of a 10 s
// source that has video and audio. No source file is needed, because the checks receive that
// description directly.
class EffectChecksTest : public ::testing::Test {
 protected:
  EffectChecksTest() {
    source_.duration_seconds = 10;
    source_.has_video = true;
    source_.has_audio = true;
    testing::copy_audio_fixture(testing::AudioMedia::effect_wav, workspace_.path("fx"), "click.wav");
  }

  // Gives the error text, or the resolved paths relative to the workspace and joined by spaces.
  // One string therefore shows the order and the number of the results too.
  std::string outcome(const std::vector<AudioEffect>& effects, const MediaInfo& source) {
    const auto checked = engine_.run(validate_audio_effects(engine_.context(), effects, source));
    if (!checked.ok()) return checked.error().single_line();
    std::string paths;
    for (const auto& path : *checked) paths += (paths.empty() ? "" : " ") + path.lexically_relative(workspace_.root()).string();
    return paths;
  }
  std::string outcome(const std::vector<AudioEffect>& effects) { return outcome(effects, source_); }

  testing::TempWorkspace workspace_;
  // Built from the workspace's root, so it must stay declared after `workspace_`.
  testing::TestEngine engine_{workspace_.root()};
  MediaInfo source_;
};

// The defaults pass every check against the 10 s source: a window from 1 to 1.5 s and a gain of -6
// dB. A test then has to spell out only the value it wants to be wrong.
AudioEffect effect(std::string path, double start = 1, double end = 1.5, double gain = -6) {
  return {std::move(path), start, end, gain};
}

TEST_F(EffectChecksTest, EveryAcceptedFormatResolvesInRequestOrder) {
  // The mixed-case endings show that the extension is matched without regard to case.
  const struct {
    testing::AudioMedia kind;
    const char* name;
  } formats[] = {{testing::AudioMedia::effect_mp3, "fx/a.mp3"},   {testing::AudioMedia::effect_m4a, "fx/b.M4A"},
                 {testing::AudioMedia::effect_aac, "fx/c.aac"},   {testing::AudioMedia::effect_flac, "fx/d.Flac"},
                 {testing::AudioMedia::effect_wav, "fx/e.WAV"}};
  std::vector<AudioEffect> effects;
  std::string expected;
  for (const auto& format : formats) {
    testing::copy_audio_fixture(format.kind, workspace_.root(), format.name);
    // The window ends exactly at the 10 s end of the source, which is still inside it.
    effects.push_back(effect(format.name, 9.6, 10));
    expected += (expected.empty() ? "" : " ") + std::string(format.name);
  }
  // Links are followed to the file they name.
  std::filesystem::create_symlink(workspace_.path("fx/click.wav"), workspace_.path("fx/link.wav"));
  // The result names `click.wav` and not `link.wav`, so a caller gets the path of the real file.
  effects.push_back(effect("fx/link.wav"));
  EXPECT_EQ(outcome(effects), expected + " fx/click.wav");
  EXPECT_EQ(outcome({}), "");
}

TEST_F(EffectChecksTest, ChecksRunInOrderAndTheFirstFailureWins) {
  MediaInfo without_audio = source_;
  without_audio.has_audio = false;
  // Each entry is wrong in its path, window and gain, and the source lacks audio as well. That the
  // count is reported shows it is tested before all of these.
  const std::vector<AudioEffect> seventeen(17, effect("../nowhere.ogg", -1, -2, 5));
  EXPECT_EQ(outcome(seventeen, without_audio), "at most 16 audio effects may be supplied; none were silently dropped");
  const std::string sixteen = outcome(std::vector<AudioEffect>(16, effect("fx/click.wav")));
  EXPECT_TRUE(sixteen.starts_with("fx/click.wav")) << sixteen;
  // Sixteen paths are joined by fifteen spaces, so the limit itself is accepted and repeated use
  // of one file is not merged.
  EXPECT_EQ(std::count(sixteen.begin(), sixteen.end(), ' '), 15);
  EXPECT_EQ(outcome({effect("../nowhere.ogg", -1, -2, 5)}, without_audio),
            "audio effects currently require an existing source audio track");
  // With no effects there is nothing to mix in, so a source without audio is not refused.
  EXPECT_EQ(outcome({}, without_audio), "");
  // The window is checked before the path, and effects one after another.
  EXPECT_EQ(outcome({effect("fx/click.wav"), effect("../nowhere.ogg", 9, 10.0001)}),
            "audio effect needs a finite window inside the video and gain_db between -60 and 0");
}

TEST_F(EffectChecksTest, PathKindAndLengthRefusals) {
  workspace_.write("fx/notes.ogg", "not an effect");
  // A name made of one leading dot and letters has no extension in std::filesystem, so this is not
  // taken for an MP3.
  workspace_.write("fx/.mp3", "no extension");
  // The ending is accepted, so the refusal comes later, when ffprobe looks at the content.
  workspace_.write("fx/fake.wav", "not audio at all");
  // A folder with an accepted ending shows that the ending alone is not enough.
  std::filesystem::create_directories(workspace_.path("fx/folder.wav"));
  // A file with an accepted ending but no audio stream, which gets the same message as one that is
  // too short.
  testing::copy_media_fixture(testing::Media::silent_video, workspace_.path("fx"), "silent.m4a");
  const std::string kind = "effect must be a local MP3/WAV/M4A/AAC/FLAC file";
  const std::string too_short = "effect has no audio or is shorter than its requested window; no implicit looping";
  // Paths that leave the workspace or are absolute are refused with their own messages, ahead of
  // the test for file kind. The accepted row expects the path itself, since outcome returns paths
  // on success.
  const struct {
    AudioEffect effect;
    std::string message;
  } cases[] = {
      {effect("../click.wav"), "path traversal is not allowed"},
      {effect("/tmp/click.wav"), "path must be relative to the configured workspace root"},
      {effect("fx/notes.ogg"), kind},
      {effect("fx/.mp3"), kind},
      {effect("fx/folder.wav"), kind},
      {effect("fx/silent.m4a"), too_short},
      // The file holds 0.5 s: 0.0005 s more is within the tolerance, 0.002 s is not.
      {effect("fx/click.wav", 2, 2 + testing::kEffectSeconds + 0.0005), "fx/click.wav"},
      {effect("fx/click.wav", 2, 2 + testing::kEffectSeconds + 0.002), too_short},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome({c.effect}), c.message) << c.effect.input_path;

  // Only the beginning is compared, because the text after the colon comes from the system here
  // and from ffprobe in the next check.
  EXPECT_TRUE(outcome({effect("fx/missing.wav")}).starts_with("path does not exist: fx/missing.wav: "));
  EXPECT_TRUE(outcome({effect("fx/fake.wav")}).starts_with("ffprobe could not inspect fx/fake.wav: "));
}

}  // namespace
}  // namespace zuvo
