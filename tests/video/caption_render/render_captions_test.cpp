// The caption render against real FFmpeg on small generated media: the audio rules and
// their lineage, the canvas, saved and fresh transcripts, speed, orientation, the
// request-wide refusals, and what each failure leaves in the artifacts folder.
#include "video/caption_render/render_captions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "base/record.h"
#include "base/text.h"
#include "support/artifact_listing.h"
#include "support/audio_fixtures.h"
#include "support/ffmpeg_standin.h"
#include "support/lineage_records.h"
#include "support/media_fixtures.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "support/tone_speech.h"
#include "support/whisper_standin.h"
#include "video/engine/engine_context.h"
#include "video/ffmpeg/ffmpeg_numbers.h"
#include "video/media/media_probe.h"
#include "video/transcript/transcript_loader.h"
#include "video/workspace/file_stamp.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;
using testing::AudioMedia;
using testing::Media;

// ALAC sound in a MOV. The picture and the tone both last two seconds, and `-shortest` ends the
// file with the shorter of them.
const testing::FixtureRecipe kCaptionAlacMov = {
    "caption_alac.mov",
    {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i",
     "sine=frequency=440:sample_rate=48000:duration=2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
     "yuv420p", "-c:a", "alac", "-shortest"}};
// The same picture and tone with MP3, a codec that is not carried over into a MOV output and has
// to be encoded anew.
const testing::FixtureRecipe kCaptionMp3Mov = {
    "caption_mp3.mov",
    {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i",
     "sine=frequency=440:sample_rate=48000:duration=2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
     "yuv420p", "-c:a", "libmp3lame", "-shortest"}};

// The three empty members are the active word index, the text color and the position, so such a
// cue follows its layer's style.
CaptionCue caption_cue_between(double start, double end, std::string text) {
  return CaptionCue{std::nullopt, start, end, std::move(text), std::nullopt, std::nullopt};
}

// The smallest request that renders. The blanks around the prompt let the tests tell the trimmed
// text in the report from the untrimmed text in the request file. The cue is a legacy one, outside
// any layer, so a test that adds layers has to clear `cues` first or be refused for mixing both.
RenderCaptionsArgs captioned_request(std::string input, std::string output_name) {
  RenderCaptionsArgs args;
  args.input_path = std::move(input);
  args.creative_prompt = "  white words along the bottom ";
  args.output_name = std::move(output_name);
  args.cues = {caption_cue_between(0.2, 1.2, "Hello there")};
  return args;
}

CaptionLayer manual_caption_layer(std::vector<CaptionCue> cues) {
  CaptionLayer layer;
  layer.name = "words";
  layer.cues = std::move(cues);
  return layer;
}

// The same idea as a table column: one string for either outcome, so a refusal can be matched by
// its text.
std::string render_failure_text(const Result<CaptionRenderReport>& rendered) {
  return rendered.ok() ? "<rendered>" : rendered.error().single_line();
}

class RenderCaptionsTest : public ::testing::Test {
 protected:
  // The software encoder and decoder: no hardware probes.
  EngineContext software() const {
    // Keeps the engine's tools and changes just the two acceleration modes. That makes the encoder
    // "libx264" on every machine, which the tests name outright.
    return testing::with_ffmpeg(engine_.context(), engine_.context().tools.ffmpeg, AccelerationMode::software,
                                AccelerationMode::software, kHardwareProbeTimeout);
  }

  Result<CaptionRenderReport> render(const EngineContext& context, RenderCaptionsArgs args) {
    // `render_captions` gives work to be run, and the engine's `run` drives it to its result, so
    // each test stays a plain sequence of calls.
    auto rendering = render_captions(context, std::move(args));
    return engine_.run(std::move(rendering));
  }
  // Reads `context_` at the moment of the call, so a derived fixture changes the tools for this
  // overload by assigning that member.
  Result<CaptionRenderReport> render(RenderCaptionsArgs args) { return render(context_, std::move(args)); }

  // Copies the fixture into the workspace root and returns the name, which is then a valid
  // `input_path` as it stands.
  std::string add(Media kind, const std::string& name) {
    testing::copy_media_fixture(kind, workspace_.root(), name);
    return name;
  }
  std::string add(const fs::path& fixture, const std::string& name) {
    testing::copy_fixture_file(fixture, workspace_.root(), name);
    return name;
  }

  // An ASSERT can't be used in a function that returns a value. A failed probe therefore records a
  // failure and returns an empty description, and the caller's own checks fail after it.
  MediaInfo probe_artifact(const std::string& name) {
    auto info = engine_.run(run_ffprobe(context_, name, artifacts() / name));
    EXPECT_TRUE(info.ok()) << info.error().single_line();
    return info.ok() ? *info : MediaInfo{};
  }
  // Returns 0 when the probe fails and records nothing itself.
  double source_duration(const std::string& name) {
    auto info = engine_.run(probe_media(context_, name));
    return info.ok() ? info->duration_seconds : 0;
  }

  // A standard transcript of `input` whose two words end `last_end` seconds in.
  std::string write_transcript(const std::string& name, const std::string& input, double last_end) {
    // `input_path` ties the transcript to a video, and the render refuses one that names another
    // source. The first word is fixed at 0.1 to 0.6 and the second starts at 0.7, so `last_end`
    // has to be later than that.
    const Json document = {
        {"timing_method", "whisper_token_timestamps"},
        {"acceleration", nullptr},
        {"input_path", input},
        {"output_path", ".marlet/artifacts/" + name},
        {"language", "en"},
        {"text", "Hello world"},
        {"word_count", 2},
        {"words",
         {{{"id", "w000001"}, {"text", "Hello"}, {"normalized", "hello"}, {"start_seconds", 0.1},
           {"end_seconds", 0.6}, {"confidence", 0.9}},
          {{"id", "w000002"}, {"text", "world"}, {"normalized", "world"}, {"start_seconds", 0.7},
           {"end_seconds", last_end}, {"confidence", 0.9}}}}};
    workspace_.write(name, document.dump());
    return name;
  }

  std::optional<Lineage> lineage_of(const std::string& name) {
    return testing::recorded_lineage(artifacts(), artifacts() / name);
  }
  const fs::path& artifacts() const { return engine_.context().artifacts_dir; }
  // A set of names, so the tests compare the whole folder at once and an unexpected leftover fails
  // them just as a missing file does.
  std::set<std::string> left_behind() const { return testing::artifact_names(artifacts()); }

  testing::TempWorkspace workspace_;
  testing::TempWorkspace scratch_;
  testing::TestEngine engine_{workspace_.root()};
  EngineContext context_ = software();
};

TEST_F(RenderCaptionsTest, AacIsCopiedAtSpeedOneEvenFromALossyDelivery) {
  const auto input = add(Media::video_with_audio, "talk.mp4");
  // Records one lossy generation for the input. The record lies in the artifacts folder, which is
  // why the list below has a lineage file for the source as well.
  testing::mark_lossy_delivery(context_, input);
  const auto rendered = render(captioned_request(input, "talk-captioned.mp4"));
  ASSERT_TRUE(rendered.ok()) << rendered.error().single_line();

  // A lineage file is named by the SHA-256 of the media it describes, so the names have to be
  // computed from the files and can't be written out.
  EXPECT_EQ(left_behind(), (std::set<std::string>{"talk-captioned.mp4", "talk-captioned-caption-report.json",
                                                  "talk-captioned-caption-request.json",
                                                  "audio-lineage-" + sha256_file(artifacts() / "talk-captioned.mp4").value() + ".json",
                                                  "audio-lineage-" + sha256_file(workspace_.path(input)).value() + ".json"}));
  EXPECT_EQ(testing::stream_hash(artifacts() / "talk-captioned.mp4", "a:0"),
            testing::stream_hash(workspace_.path(input), "a:0"))
      << "the audio packets are copied";
  const auto lineage = lineage_of("talk-captioned.mp4");
  ASSERT_TRUE(lineage.has_value());
  EXPECT_EQ(lineage->lossy_generations.value, 1u) << "copying adds no generation";
  // The operation is recorded as a copy, although the picture was encoded anew: the lineage
  // follows the sound.
  EXPECT_EQ(lineage->operation, LineageOperation::copy);

  EXPECT_EQ(rendered->output_path, ".marlet/artifacts/talk-captioned.mp4");
  EXPECT_EQ(rendered->report_path, ".marlet/artifacts/talk-captioned-caption-report.json");
  EXPECT_EQ(rendered->creative_prompt, "white words along the bottom");
  EXPECT_EQ(rendered->width, 320u);
  EXPECT_EQ(rendered->height, 240u);
  ASSERT_EQ(rendered->cues.size(), 1u);
  EXPECT_EQ(rendered->cues[0].text, "Hello there");
  EXPECT_FALSE(rendered->source_layers.has_value());
  EXPECT_EQ(rendered->encoder.codec, "libx264");
  // The file has to equal the returned report byte for byte, so a caller may use either.
  EXPECT_EQ(testing::read_file(artifacts() / "talk-captioned-caption-report.json"),
            write_creative_render_report(*rendered));
  const Json request = Json::parse(testing::read_file(artifacts() / "talk-captioned-caption-request.json"));
  EXPECT_EQ(request["creative_prompt"], "  white words along the bottom ") << "kept untrimmed";
  // The stored request carries a fresh name, because the name of this run is taken from now on and
  // a replay under it would be refused.
  EXPECT_TRUE(request["output_name"].get<std::string>().starts_with("caption-retry-"));
  EXPECT_EQ(request["playback_speed"], 1.0);
  // One run each of the two stages, so neither the preparation nor the render is repeated.
  EXPECT_EQ(engine_.stage_runs(PerformanceStage::caption_preparation), 1u);
  EXPECT_EQ(engine_.stage_runs(PerformanceStage::caption_render), 1u);

  // Re-encoding the same delivery is refused before anything is written.
  const auto before = left_behind();
  // The effect has to be mixed in, which rules out copying. Encoding AAC again would add a second
  // lossy generation to a file already recorded as having one.
  RenderCaptionsArgs with_effect = captioned_request(input, "talk-effect.mp4");
  add(testing::audio_fixture(AudioMedia::effect_wav), "click.wav");
  with_effect.audio_effects = {AudioEffect{"click.wav", 0.5, 1.0, -6}};
  EXPECT_TRUE(render_failure_text(render(with_effect)).starts_with("audio fidelity guard: input talk.mp4 is a known lossy "
                                                            "Zuvo delivery (1 generation(s))"))
      << render_failure_text(render(with_effect));
  // A second run with the same name stops at the video's name.
  EXPECT_EQ(render_failure_text(render(captioned_request(input, "talk-captioned.mp4"))),
            "artifact already exists; choose a new output_name: talk-captioned.mp4");
  // Holds for both refusals: neither the fidelity guard nor the taken name leaves a file behind.
  EXPECT_EQ(left_behind(), before);
}

// Here the input has no lineage record, so it is accepted and the new AAC encoding counts as its
// first generation. The test before this one shows the same request refused for a recorded input.
TEST_F(RenderCaptionsTest, AnEffectReencodesToAacAndAddsOneGeneration) {
  const auto input = add(Media::video_with_audio, "talk.mp4");
  add(testing::audio_fixture(AudioMedia::effect_wav), "click.wav");
  RenderCaptionsArgs args = captioned_request(input, "fx.mp4");
  args.audio_effects = {AudioEffect{"click.wav", 0.5, 1.0, -6}};
  const auto rendered = render(args);
  ASSERT_TRUE(rendered.ok()) << rendered.error().single_line();
  const MediaInfo output = probe_artifact("fx.mp4");
  EXPECT_EQ(output.audio_codec, "aac");
  EXPECT_NE(testing::stream_hash(artifacts() / "fx.mp4", "a:0"), testing::stream_hash(workspace_.path(input), "a:0"));
  const auto lineage = lineage_of("fx.mp4");
  ASSERT_TRUE(lineage.has_value());
  EXPECT_EQ(lineage->lossy_generations.value, 1u);
  EXPECT_EQ(lineage->operation, LineageOperation::edit);
  // The effect is a source as well, since its sound is in the result. It stands before the main
  // input here, so the list isn't in the order of the request.
  EXPECT_EQ(lineage->source_paths, (std::vector<std::string>{"click.wav", "talk.mp4"}));
  EXPECT_EQ(rendered->audio_effects.size(), 1u);
}

TEST_F(RenderCaptionsTest, MovOutputsCopyAlacAndEncodeOtherAudioToAlac) {
  const struct {
    const char* name;
    testing::FixtureRecipe source;
    bool copied;
  } cases[] = {{"alac is copied", kCaptionAlacMov, true}, {"mp3 becomes alac", kCaptionMp3Mov, false}};
  // Both outputs report ALAC, so the codec can't tell a copy from an encoding. Comparing the
  // hashes of the sound streams can: equal for the ALAC source, different for the MP3 one.
  for (const auto& c : cases) {
    const std::string input = add(testing::cached_fixture(c.source), c.source.file_name);
    const std::string output_name = "out-" + c.source.file_name;
    const auto rendered = render(captioned_request(input, output_name));
    ASSERT_TRUE(rendered.ok()) << c.name << ": " << rendered.error().single_line();
    EXPECT_EQ(probe_artifact(output_name).audio_codec, "alac") << c.name;
    EXPECT_EQ(testing::stream_hash(artifacts() / output_name, "a:0") ==
                  testing::stream_hash(workspace_.path(input), "a:0"),
              c.copied)
        << c.name;
    // The count is 0 for the MP3 source too. The compression it already had before this render
    // isn't counted.
    const auto lineage = lineage_of(output_name);
    ASSERT_TRUE(lineage.has_value()) << c.name;
    EXPECT_EQ(lineage->lossy_generations.value, 0u) << c.name << ": ALAC adds no lossy generation";
  }
}

TEST_F(RenderCaptionsTest, CanvasAndASavedTranscriptEndingWithinAMillisecond) {
  const auto input = add(Media::video_with_audio, "talk.mp4");
  const double duration = source_duration(input);
  // Half a millisecond past the source, which is within the tolerance. The refusal test below uses
  // 2 ms, which is beyond it.
  const auto inside = write_transcript("inside.json", input, duration + 0.0005);
  RenderCaptionsArgs args = captioned_request(input, "canvas.mp4");
  // Clears the legacy cue, because layers and legacy cues exclude each other.
  args.cues.clear();
  CaptionLayer layer = manual_caption_layer({});
  layer.transcript_path = inside;
  // Room for both words, so the transcript becomes the single cue "Hello world".
  layer.words_per_cue = Usize(2);
  args.layers = {layer};
  // 256 / 192 and 320 / 240 are both 4:3, so the canvas keeps the source's shape while changing
  // its size and rate.
  args.canvas = CaptionCanvas{U32(256), U32(192), U32(10)};
  const auto rendered = render(args);
  ASSERT_TRUE(rendered.ok()) << rendered.error().single_line();
  const MediaInfo output = probe_artifact("canvas.mp4");
  EXPECT_EQ(output.width, std::optional<U64>(256));
  EXPECT_EQ(output.height, std::optional<U64>(192));
  EXPECT_EQ(output.frame_rate, "10/1");
  EXPECT_EQ(rendered->width, 256u);
  ASSERT_EQ(rendered->layers.size(), 1u);
  ASSERT_EQ(rendered->layers[0].cues.size(), 1u);
  EXPECT_EQ(rendered->layers[0].cues[0].text, "Hello world");
  // The word's end at `duration` + 0.0005 is pulled back to the duration, so no caption runs past
  // the last picture.
  EXPECT_NEAR(rendered->layers[0].cues[0].end_seconds, duration, 1e-9) << "ends with the source";
  // The path stays in the report at speed 1. At another speed it is dropped, because the
  // transcript's times would no longer match the cues.
  EXPECT_EQ(rendered->layers[0].transcript_path, inside) << "kept at speed 1";
}

TEST_F(RenderCaptionsTest, RequestWideRefusalsLeaveNothing) {
  const auto input = add(Media::video_with_audio, "talk.mp4");
  add(Media::silent_video, "silent.mp4");
  add(Media::audio_only, "voice.mp4");  // a video name over audio alone
  // Gives the transcript of another video a file that exists, so its refusal can't come from a
  // missing input.
  add(Media::odd_size_video, "other.mp4");
  add(testing::audio_fixture(AudioMedia::effect_wav), "click.wav");
  const double duration = source_duration(input);
  const auto past = write_transcript("past.json", input, duration + 0.002);
  const auto other = write_transcript("other.json", "other.mp4", 0.9);
  // `words` is optional so that one case can leave `words_per_cue` unset and reach a different
  // rule.
  const auto transcript_layer = [](std::string path, std::optional<std::uint64_t> words) {
    CaptionLayer layer = manual_caption_layer({});
    layer.transcript_path = std::move(path);
    if (words) layer.words_per_cue = Usize(*words);
    return layer;
  };
  const auto transcribing_layer = [](std::uint64_t words) {
    CaptionLayer layer = manual_caption_layer({});
    layer.transcribe = true;
    layer.words_per_cue = Usize(words);
    return layer;
  };
  // One message covers a value out of range and a layer that has no transcript to group.
  const std::string words_rule = "words_per_cue requires transcribe=true or transcript_path and a value from 1 to 12";
  // Each entry changes a request that would otherwise render, so the message belongs to that
  // change. The entries that need layers clear the legacy cue, except where the mixture itself is
  // being tested.
  const struct {
    const char* name;
    std::function<void(RenderCaptionsArgs&)> change;
    std::string message;
  } cases[] = {
      {"a blank prompt", [](auto& a) { a.creative_prompt = " \n "; },
       "creative_prompt must contain between 1 and 24000 characters"},
      {"no video stream", [](auto& a) { a.input_path = "voice.mp4"; }, "caption rendering requires a video stream"},
      {"an odd canvas", [](auto& a) { a.canvas = CaptionCanvas{U32(320), U32(241), U32(25)}; },
       "canvas must preserve source aspect ratio, have even dimensions 128..3840 and fps 1..60"},
      {"words_per_cue 0", [&](auto& a) { a.cues.clear(), a.layers = {transcribing_layer(0)}; }, words_rule},
      {"words_per_cue 13", [&](auto& a) { a.cues.clear(), a.layers = {transcribing_layer(13)}; }, words_rule},
      {"words_per_cue 3 with manual cues",
       [&](auto& a) {
         // Three is within the range of 1 to 12. The refusal comes from the layer having neither
         // `transcribe` nor a transcript path.
         a.layers = {manual_caption_layer({caption_cue_between(0, 1, "Hi")})};
         a.layers[0].words_per_cue = Usize(3);
         a.cues.clear();
       },
       words_rule},
      {"a transcript with manual cues",
       [&](auto& a) {
         // The legacy cue is still set and the transcript also runs past the source, yet the
         // message is about the combination in the layer. That check therefore has to come before
         // both of the others.
         a.layers = {transcript_layer(past, std::nullopt)};
         a.layers[0].cues = {caption_cue_between(0, 1, "Hi")};
       },
       "transcript_path cannot be combined with transcribe, manual cues or typing"},
      {"a transcript 2 ms past the source", [&](auto& a) { a.cues.clear(), a.layers = {transcript_layer(past, 2)}; },
       "transcript extends beyond the source duration"},
      {"a transcript of another video", [&](auto& a) { a.cues.clear(), a.layers = {transcript_layer(other, 1)}; },
       "transcript belongs to a different source video"},
      {"layers beside legacy cues", [](auto& a) { a.layers = {manual_caption_layer({caption_cue_between(0, 1, "Hi")})}; },
       "use either layers or legacy cues, not both"},
      {"a gradient without layers", [](auto& a) { a.bottom_gradient = BottomGradient{0.3, 0.5, std::nullopt}; },
       "bottom_gradient requires layers"},
      {"an effect on a silent source",
       [](auto& a) {
         // The fault shows once the sound is planned, later than the other cases, so this one
         // alone leaves its request file.
         a.input_path = "silent.mp4";
         a.audio_effects = {AudioEffect{"click.wav", 0.5, 1.0, -6}};
       },
       "audio effects currently require an existing source audio track"},
  };
  for (const auto& c : cases) {
    // A new request for each entry, so no change carries over to the next.
    RenderCaptionsArgs args = captioned_request(input, "refused.mp4");
    c.change(args);
    const std::string outcome = render_failure_text(render(args));
    EXPECT_TRUE(outcome.starts_with(c.message)) << c.name << ": " << outcome;
    // The effect check comes after the request file, which then stays.
    std::set<std::string> expected;
    if (std::string_view(c.name) == "an effect on a silent source") expected = {"refused-caption-request.json"};
    EXPECT_EQ(left_behind(), expected) << c.name;
    // Empties the folder again, which keeps "refused" free as a name and lets the next entry
    // expect an empty folder.
    for (const auto& name : expected) fs::remove(artifacts() / name);
  }
}

TEST_F(RenderCaptionsTest, RotatedSourceRendersUpright) {
  const auto input = add(Media::rotated_video, "portrait.mp4");
  const auto rendered = render(captioned_request(input, "upright.mp4"));
  ASSERT_TRUE(rendered.ok()) << rendered.error().single_line();
  const MediaInfo output = probe_artifact("upright.mp4");
  // No rotation is left in the output while its size is 240x320. The turn has been applied to the
  // pixels, and a player that ignores rotation shows it upright too.
  EXPECT_EQ(output.display_rotation_degrees.value, 0);
  EXPECT_EQ(output.width, std::optional<U64>(240));
  EXPECT_EQ(output.height, std::optional<U64>(320));
  EXPECT_EQ(rendered->width, 240u);
  EXPECT_EQ(rendered->height, 320u);
}

// The request gives its times in source seconds, and the render divides them by the speed. The
// report carries both sets, the source ones under names of their own.
TEST_F(RenderCaptionsTest, SpeedTwoHalvesTheOutputAndKeepsTheSourceTimes) {
  const auto input = add(Media::video_with_audio, "talk.mp4");
  add(testing::audio_fixture(AudioMedia::effect_wav), "click.wav");
  RenderCaptionsArgs args = captioned_request(input, "fast.mp4");
  args.cues.clear();
  // At speed 2 the window 0.4 to 1.6 becomes 0.2 to 0.8, and the typing time of 0.6 on the next
  // line becomes 0.3.
  args.layers = {manual_caption_layer({caption_cue_between(0.4, 1.6, "Quick")})};
  args.layers[0].typing_seconds = 0.6;
  // From 1.0 to 1.5 in the source, so from 0.5 to 0.75 in the output.
  args.audio_effects = {AudioEffect{"click.wav", 1.0, 1.5, -6}};
  args.playback_speed = 2;
  const auto rendered = render(args);
  ASSERT_TRUE(rendered.ok()) << rendered.error().single_line();
  // The tolerance is wide because whole pictures and whole audio frames seldom end exactly at half
  // the source's length.
  EXPECT_NEAR(rendered->output_duration_seconds, source_duration(input) / 2, 0.25);
  EXPECT_EQ(rendered->playback_speed, 2);
  ASSERT_TRUE(rendered->source_layers.has_value());
  EXPECT_DOUBLE_EQ((*rendered->source_layers)[0].cues[0].start_seconds, 0.4);
  EXPECT_DOUBLE_EQ(rendered->layers[0].cues[0].start_seconds, 0.2);
  EXPECT_DOUBLE_EQ(rendered->layers[0].cues[0].end_seconds, 0.8);
  EXPECT_EQ(rendered->layers[0].typing_seconds, 0.3);
  ASSERT_TRUE(rendered->source_audio_effects.has_value());
  EXPECT_DOUBLE_EQ((*rendered->source_audio_effects)[0].start_seconds, 1.0);
  EXPECT_DOUBLE_EQ(rendered->audio_effects[0].start_seconds, 0.5);
  EXPECT_DOUBLE_EQ(rendered->audio_effects[0].end_seconds, 0.75);
  ASSERT_FALSE(rendered->cues.empty());
  // The cards are cut from the retimed cue, so the last one may not end after 0.8. The small
  // allowance is for floating-point rounding.
  EXPECT_LE(rendered->cues.back().end_seconds, 0.8 + 1e-9) << "card windows in output time";
  const MediaInfo output = probe_artifact("fast.mp4");
  EXPECT_NEAR(output.duration_seconds, source_duration(input) / 2, 0.25);
  EXPECT_TRUE(output.has_audio);
}

// `atempo` ends up to a window short (at 4 times, of three seconds at 44.1 kHz, 24 ms); the
// sound is padded to where the pictures end.
TEST_F(RenderCaptionsTest, ASpeedChangesSoundEndsWithItsPicture) {
  const auto input = add(testing::cached_fixture({"talk_30fps_44100.mp4",
                                                  {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30:duration=3", "-f",
                                                   "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3",
                                                   "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}}),
                         "talk.mp4");
  // Slowing down to 12 seconds and speeding up to 0.75. Both directions matter, because the sound
  // can end early in either.
  for (const double speed : {0.25, 4.0}) {
    // A name of its own for each speed, since the second render under one name would be refused.
    const std::string name = "speed-" + shortest_decimal(speed) + ".mp4";
    RenderCaptionsArgs args = captioned_request(input, name);
    args.playback_speed = speed;
    const auto rendered = render(args);
    ASSERT_TRUE(rendered.ok()) << rendered.error().single_line();
    const testing::StreamLengths lengths = testing::stated_stream_lengths(artifacts() / name);
    // One picture at 30 per second, about 33 ms, is the allowance against the exact length.
    EXPECT_NEAR(lengths.picture, 3 / speed, 1.0 / 30) << name;
    // Half a picture and a millisecond, about 17.7 ms. That is less than the 24 ms by which
    // `atempo` can end early, so the check fails if the padding is lost.
    EXPECT_NEAR(lengths.sound, lengths.picture, 1.0 / 60 + 0.001) << name;
  }
}

TEST_F(RenderCaptionsTest, AFailedRunLeavesTheRequestAndTheLogOnly) {
  const auto input = add(Media::video_with_audio, "talk.mp4");
  // A program in FFmpeg's place that reports failure when asked to run. It makes the error
  // certain, which a damaged input would not.
  testing::FfmpegStandin behaviour;
  behaviour.run = testing::StandinProbe::fails;
  const EngineContext failing = testing::with_ffmpeg(
      engine_.context(), testing::write_ffmpeg_standin(scratch_.path("tools"), behaviour), AccelerationMode::software,
      AccelerationMode::software, kHardwareProbeTimeout);
  const std::string outcome = render_failure_text(render(failing, captioned_request(input, "broken.mp4")));
  // The message names the log and the request by their paths in the workspace, so a reader can
  // find the cause and try again. "Some(1)" is part of the exact text and stands for exit code 1.
  EXPECT_TRUE(outcome.starts_with("FFmpeg caption render failed (exit Some(1)); full "
                                  "stderr=.marlet/artifacts/broken-ffmpeg-stderr.log; resolved "
                                  "request=.marlet/artifacts/broken-caption-request.json; source unchanged. "))
      << outcome;
  EXPECT_EQ(left_behind(), (std::set<std::string>{"broken-caption-request.json", "broken-ffmpeg-stderr.log"}))
      << "no video and no partial file";
  // The log has to hold something, since the message sends the reader there for the full error.
  EXPECT_FALSE(testing::read_file(artifacts() / "broken-ffmpeg-stderr.log").empty());
}

TEST_F(RenderCaptionsTest, AFileAtTheReportsNameIsLeftAndTheVideoRemoved) {
  const auto input = add(Media::video_with_audio, "talk.mp4");
  testing::FfmpegStandin behaviour;
  behaviour.append_byte_to = artifacts() / "late-caption-report.json";
  const EngineContext appending = testing::with_ffmpeg(
      engine_.context(), testing::write_ffmpeg_standin(scratch_.path("tools"), behaviour), AccelerationMode::software,
      AccelerationMode::software, kHardwareProbeTimeout);
  const std::string outcome = render_failure_text(render(appending, captioned_request(input, "late.mp4")));
  EXPECT_TRUE(outcome.starts_with("could not write caption report")) << outcome;
  const auto left = left_behind();
  // The video was already complete, but a video without its report would look like a successful
  // render, so it goes again.
  EXPECT_FALSE(left.contains("late.mp4"));
  EXPECT_TRUE(left.contains("late-caption-request.json"));
  EXPECT_EQ(testing::read_file(artifacts() / "late-caption-report.json").size(), 1u) << "the other file is untouched";
  // Partial files carry this prefix, so none may remain after the cleanup.
  for (const auto& name : left) EXPECT_FALSE(name.starts_with(".partial-")) << name;
}

class TranscribedCaptionsTest : public RenderCaptionsTest {
 protected:
  void SetUp() override {
    program_ = testing::write_whisper_standin(scratch_.path("whisper"));
    model_ = testing::write_whisper_model(scratch_.path("models"), "ggml-base.en.bin");
    // Replaces the base fixture's context. The one-argument `render` uses it from here on, without
    // any change in the tests.
    context_ = testing::with_whisper(software(), program_, model_);
    input_ = add(testing::tone_speech_fixture(testing::ToneSpeech::mp4_aac), "speech.mp4");
  }

  std::size_t whisper_runs() const { return testing::whisper_standin_runs(scratch_.path("whisper")).size(); }

  // Names "bold.json" without writing it. A test has to create that file first or reset
  // `style_path`, as the last test does.
  RenderCaptionsArgs transcribed_request(const std::string& output_name) const {
    RenderCaptionsArgs args = captioned_request(input_, output_name);
    args.cues.clear();
    CaptionLayer layer = manual_caption_layer({});
    layer.transcribe = true;
    layer.words_per_cue = Usize(3);
    layer.style_path = "bold.json";
    // The highlight color is what turns a group of up to three words into one cue per word.
    layer.style.highlight_color = "#FFD400";
    args.layers = {layer};
    return args;
  }

  fs::path program_;
  fs::path model_;
  std::string input_;
};

TEST_F(TranscribedCaptionsTest, HighlightedWordsRenderAndTheRequestReplaysWithoutTranscribing) {
  workspace_.write("bold.json", R"({"name": "bold", "style": {"uppercase": true, "text_color": "#FFFFFF"}})");
  const auto rendered = render(transcribed_request("speech-caps.mp4"));
  ASSERT_TRUE(rendered.ok()) << rendered.error().single_line();
  EXPECT_EQ(whisper_runs(), 1u);
  // The transcript is saved under the output's stem, so it can be loaded back and compared with
  // the cues word by word.
  const auto transcript = load_transcript(workspace_.root(), ".marlet/artifacts/speech-caps-caption-transcript.json");
  ASSERT_TRUE(transcript.ok()) << transcript.error().single_line();
  const auto& words = transcript->words;
  const auto& cues = rendered->layers[0].cues;
  // More words than fit one group, so the loop below sees the index start again at least once.
  ASSERT_GT(words.size(), 3u);
  ASSERT_EQ(cues.size(), words.size()) << "one cue per spoken word";
  // The index expected next. It grows by one per cue and goes back to 0 when a new group starts,
  // so a skipped or repeated index fails.
  std::uint64_t expected_index = 0;
  for (std::size_t i = 0; i < cues.size(); ++i) {
    ASSERT_TRUE(cues[i].active_word_index.has_value()) << i;
    // A group starts again at index 0 and holds at most three words.
    if (cues[i].active_word_index->value == 0) expected_index = 0;
    EXPECT_EQ(cues[i].active_word_index->value, expected_index) << i;
    EXPECT_LT(expected_index, 3u) << i;
    ++expected_index;
    // The index has to address the word within the text shown, or another word would light up.
    // Splitting at the blanks and looking up the index must give the transcript's word at the same
    // overall position.
    const auto group_words = split_unicode_whitespace(cues[i].text);
    ASSERT_LT(cues[i].active_word_index->value, group_words.size()) << i;
    EXPECT_EQ(group_words[cues[i].active_word_index->value], words[i].text) << i;
    EXPECT_DOUBLE_EQ(cues[i].start_seconds, words[i].start_seconds) << i;
  }
  // `uppercase` appears in the file alone and the highlight color in the request alone, so the
  // pair shows that the two styles are merged and neither replaces the other.
  EXPECT_EQ(rendered->layers[0].style.uppercase, std::optional<bool>(true)) << "the saved style merged in";
  EXPECT_EQ(rendered->layers[0].style.highlight_color, "#FFD400");

  // Replayed: the same cues and style, no transcription, and the style file is not read.
  fs::remove(workspace_.path("bold.json"));
  // The request file written by the first render. It carries finished cues, the merged style and a
  // new output name, so it can be rendered as it is although the first name is taken.
  Json replay = Json::parse(testing::read_file(artifacts() / "speech-caps-caption-request.json"));
  EXPECT_EQ(replay["layers"][0]["transcribe"], false);
  EXPECT_FALSE(replay["layers"][0].contains("style_path"));
  auto args = read_record<RenderCaptionsArgs>(replay);
  ASSERT_TRUE(args.ok()) << args.error().single_line();
  const auto again = render(std::move(args).value());
  ASSERT_TRUE(again.ok()) << again.error().single_line();
  // Still one run in total, so the replay took its cues from the request.
  EXPECT_EQ(whisper_runs(), 1u);
  EXPECT_EQ(again->layers[0].cues, cues);
  EXPECT_EQ(again->layers[0].style, rendered->layers[0].style);
  // Compares the cards as drawn, with their bounds and sizes, which goes further than equal cues
  // and styles.
  EXPECT_EQ(caption_report_json(*again)["cues"], caption_report_json(*rendered)["cues"]);

  // The first request again: its first name, the transcript's, is taken.
  workspace_.write("bold.json", R"({"style": {}})");
  const std::string repeated = render_failure_text(render(transcribed_request("speech-caps.mp4")));
  EXPECT_NE(repeated.find("speech-caps-caption-transcript.json"), std::string::npos) << repeated;
  // The taken name is noticed before the recognizer starts, so the repeated request costs no
  // second transcription.
  EXPECT_EQ(whisper_runs(), 1u);
}

TEST_F(TranscribedCaptionsTest, LegacyCuesAreRefusedAfterTheTranscriptionWhichStays) {
  RenderCaptionsArgs args = transcribed_request("mixed.mp4");
  // This test writes no style file, so the path has to go or the request would name a file that
  // isn't there.
  args.layers[0].style_path.reset();
  args.cues = {caption_cue_between(0, 1, "Hi")};
  // The same message as without transcription, but it comes later: the layer is resolved into cues
  // before the two kinds are compared.
  EXPECT_EQ(render_failure_text(render(args)), "use either layers or legacy cues, not both");
  EXPECT_EQ(whisper_runs(), 1u);
  // The transcript is kept and no request file exists yet, so the refusal falls between those two
  // steps. A second try under the same name would meet the saved transcript.
  EXPECT_EQ(left_behind(), (std::set<std::string>{"mixed-caption-transcript.json"}));
}

}  // namespace
}  // namespace zuvo
