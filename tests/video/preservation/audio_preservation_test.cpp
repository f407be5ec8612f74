// The preservation proof end to end: real FFmpeg extractions of a tone-speech source and
// of keep-range renders of it, lossless and lossy, and a source changed mid-validation.
#include "video/preservation/audio_preservation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ffmpeg_standin.h"
#include "support/media_fixtures.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "support/tone_speech.h"
#include "video/keep_range/keep_range_render.h"
#include "video/transcript/word_keys.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

// Shared setup for the tests below: a source recording in a workspace, its scripted words and the
// ranges left after one filler is cut. A test renders those ranges with `render`, describes the
// result with `request_for`, runs it through `validate` and reads the written JSON back with
// `evidence_file`. The same `kept_` goes into the render and the request, because the proof maps
// source times to output times through it.
class AudioPreservationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::copy_fixture_file(testing::tone_speech_fixture(testing::ToneSpeech::mov_pcm), workspace_.root(),
                               "talk.mov");
    const auto scripted = testing::scripted_words(testing::tone_script());
    for (std::size_t i = 0; i < scripted.size(); ++i) {
      TranscriptWord word;
      // Ids count from 1 while the script is indexed from 0.
      word.id = transcript_word_id(i + 1);
      word.text = scripted[i].text;
      word.normalized = normalize_word_key(word.text);
      word.start_seconds = scripted[i].start_seconds;
      word.end_seconds = scripted[i].end_seconds;
      source_words_.push_back(word);
      // Copies the filler so that its times can bound the cut; with several "um" in the script the
      // last one would win.
      if (word.normalized == "um") um_ = word;
    }
    // The filler "um" is cut out.
    kept_ = {{0, um_.start_seconds - 0.02}, {um_.end_seconds + 0.02, 5.5}};
  }

  // A render of the kept ranges as `name` (".mov" keeps ALAC audio, ".mp4" AAC).
  std::string render(const std::string& name) {
    // The input is named relative to the workspace root, where SetUp put the copy.
    KeepRangeRequest request;
    request.input_path = "talk.mov";
    request.keep_ranges = kept_;
    request.output_name = name;
    auto rendered = engine_.run(render_keep_ranges(engine_.context(), std::move(request)));
    // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void. The
    // error is read only when the check fails.
    EXPECT_TRUE(rendered.ok()) << rendered.error().single_line();
    return ".marlet/artifacts/" + name;
  }

  // The output's transcript: every source word but the cut filler and `lost`.
  PreservationRequest request_for(std::string output, std::string lost, std::string stem) {
    // `lost` is compared with the normalized key, so it must be given in that form ("cut", not
    // "Cut."), and it drops all words with that key.
    PreservationRequest request;
    request.source_path = "talk.mov";
    request.output_path = std::move(output);
    request.source_words = source_words_;
    for (const auto& word : source_words_) {
      if (word.normalized != "um" && word.normalized != lost) request.output_words.push_back(word);
    }
    request.kept_ranges = kept_;
    request.stem = std::move(stem);
    // In this mode the verdict rests on the word proofs alone, which is why the tests expect a
    // null `retained_timeline`.
    request.mode = PreservationMode::words_only;
    return request;
  }

  // The context is a parameter so that a test can swap in another ffmpeg while the same engine
  // still runs the task.
  Result<PreservationOutcome> validate(const EngineContext& context, PreservationRequest request) {
    return engine_.run(validate_audio_preservation(context, std::move(request)));
  }

  Json evidence_file(const std::string& stem) {
    return Json::parse(testing::read_file(engine_.context().artifacts_dir / (stem + "-audio-preservation.json")));
  }

  // Must stay declared before `engine_`, whose initializer reads this root; members are built in
  // declaration order and destroyed in reverse.
  testing::TempWorkspace workspace_;
  testing::TempWorkspace scratch_;
  testing::TestEngine engine_{workspace_.root()};
  std::vector<TranscriptWord> source_words_;
  TranscriptWord um_;
  // Two ranges that stop 20 ms before the filler and resume 20 ms after it, the second one ending
  // at 5.5 s.
  std::vector<ClipRange> kept_;
};

TEST_F(AudioPreservationTest, LosslessRenderPassesAndLossyRenderDoesNot) {
  // Both renders use the same ranges, so the audio codec is what separates the two verdicts.
  const std::string alac = render("kept.mov");
  const std::string aac = render("kept.mp4");

  // "cut" is missing from the output's transcript: its samples must prove it is still there.
  const auto lossless = validate(engine_.context(), request_for(alac, "cut", "lossless"));
  ASSERT_TRUE(lossless.ok()) << lossless.error().single_line();
  EXPECT_TRUE(lossless->passed);
  EXPECT_EQ(lossless->evidence_path, ".marlet/artifacts/lossless-audio-preservation.json");
  const Json file = evidence_file("lossless");
  std::vector<std::string> keys;
  // Comparing the collected list checks the order of the keys as well as their names, and shows up
  // any extra key.
  for (const auto& [key, value] : file.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"evidence", "input", "method", "output", "output_sha256", "passed",
                                            "retained_timeline", "source_sha256"}));
  EXPECT_EQ(file["input"], "talk.mov");
  EXPECT_EQ(file["output"], alac);
  EXPECT_EQ(file["method"], std::string(kPreservationMethod));
  EXPECT_EQ(file["passed"], true);
  EXPECT_TRUE(file["retained_timeline"].is_null());
  // A SHA-256 digest is 32 bytes, so 64 hexadecimal digits.
  EXPECT_EQ(file["source_sha256"].get<std::string>().size(), 64u);
  // One row only: "um" is absent from the output words too, but it lies in the cut and so is not a
  // lost word.
  ASSERT_EQ(file["evidence"].size(), 1u);
  const Json& row = file["evidence"][0];
  EXPECT_EQ(row["word"], "cut");
  ASSERT_TRUE(row["proof"].is_object());
  EXPECT_EQ(row["proof"]["passed"], true);
  EXPECT_EQ(row["proof"]["max_sample_error"], 0);
  // The comparison with 0 would also accept 0.0, so the integer type is checked separately.
  EXPECT_TRUE(row["proof"]["max_sample_error"].is_number_integer());
  EXPECT_EQ(row["proof"]["relative_error"], 0.0);
  // The compact form of the foundation's writer.
  EXPECT_EQ(testing::read_file(engine_.context().artifacts_dir / "lossless-audio-preservation.json").find('\n'),
            std::string::npos);

  // AAC changes the samples: a safe "not passed", not an error.
  const auto lossy = validate(engine_.context(), request_for(aac, "cut", "lossy"));
  ASSERT_TRUE(lossy.ok()) << lossy.error().single_line();
  EXPECT_FALSE(lossy->passed);
  const Json lossy_file = evidence_file("lossy");
  EXPECT_EQ(lossy_file["passed"], false);
  ASSERT_EQ(lossy_file["evidence"].size(), 1u);
  // A proof object with `passed` false means a window was compared and missed the limits; a null
  // proof would mean that no comparison was possible.
  ASSERT_TRUE(lossy_file["evidence"][0]["proof"].is_object());
  EXPECT_EQ(lossy_file["evidence"][0]["proof"]["passed"], false);

  // The evidence name is never reused.
  const auto again = validate(engine_.context(), request_for(alac, "cut", "lossless"));
  ASSERT_FALSE(again.ok());
  EXPECT_NE(again.error().single_line().find("artifact already exists"), std::string::npos);
}

TEST_F(AudioPreservationTest, ASourceChangedDuringTheValidationFails) {
  const std::string alac = render("kept.mov");
  testing::FfmpegStandin behaviour;
  // One extra byte is enough to change the file's hash, whether or not the decoded audio differs.
  behaviour.append_byte_to = workspace_.path("talk.mov");
  behaviour.run_selector = "kept.mov";  // the output's extraction only
  const EngineContext context =
      testing::with_ffmpeg(engine_.context(), testing::write_ffmpeg_standin(scratch_.root(), behaviour),
                           AccelerationMode::software, AccelerationMode::software, testing::kUnwaitedProbeBound);
  const auto changed = validate(context, request_for(alac, "cut", "changed"));
  ASSERT_FALSE(changed.ok());
  EXPECT_EQ(changed.error().message(), "audio changed during preservation validation");
  // The evidence describes the bytes first hashed, and stays.
  EXPECT_TRUE(fs::exists(engine_.context().artifacts_dir / "changed-audio-preservation.json"));
}

TEST_F(AudioPreservationTest, PathErrorsEndTheValidationBeforeAnythingIsWritten) {
  // The source exists and only the output path is wrong, so no render is needed to reach the
  // error.
  auto request = request_for("missing.mov", "cut", "nothing");
  const auto missing = validate(engine_.context(), std::move(request));
  ASSERT_FALSE(missing.ok());
  EXPECT_FALSE(fs::exists(engine_.context().artifacts_dir / "nothing-audio-preservation.json"));
}

}  // namespace
}  // namespace zuvo
