// Every render writes the picture phones, QuickTime and browsers play (8-bit 4:2:0 H.264),
// whatever the phone, camera, webcam or recorder that made its source wrote. Real FFmpeg on
// small clips of those shapes, through the tools as an assistant calls them.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "support/media_fixtures.h"
#include "support/served_tools.h"
#include "support/temp_workspace.h"
#include "support/whisper_standin.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

// A light grey every source starts from: 0xE0 in RGB, stored at each format's own range.
constexpr int kGrey = 0xE0;
constexpr double kSourceSeconds = 2.4;

// Tone, 1.2 s of silence, tone: something for silence removal and cleanup to take out.
std::vector<std::string> grey_with_a_pause(std::vector<std::string> encoding) {
  // The clip is 60 frames at 25 fps, with a 440 Hz tone before 0.6 s and after 1.8 s. FFmpeg
  // applies options to the next file named, so `encoding` has to follow both inputs to act on the
  // output; placed earlier, it would be read as input options.
  std::vector<std::string> args = {
      "-f", "lavfi", "-i", "color=c=0xE0E0E0:size=160x120:rate=25:duration=2.4",
      "-f", "lavfi", "-i",
      "aevalsrc=exprs='if(between(t,0.6,1.8),0,0.4*sin(2*PI*440*t))':s=48000:c=stereo:d=2.4"};
  args.insert(args.end(), encoding.begin(), encoding.end());
  args.emplace_back("-shortest");
  return args;
}

struct Source {
  const char* name;
  const char* file_name;
  std::vector<std::string> encoding;
  bool hlg = false;
};

// Tests below pick rows by index, 3 for full_colour and 4 for phone, so new sources belong at the
// end. The first field becomes part of a test name, so it must be unique and hold only letters,
// digits and underscores.
const Source kSources[] = {
    {"phone_hdr", "phone-hdr.mov",
     {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error", "-pix_fmt", "yuv420p10le",
      "-color_primaries", "bt2020", "-color_trc", "arib-std-b67", "-colorspace", "bt2020nc", "-tag:v", "hvc1", "-c:a",
      "aac"},
     true},
    {"camera_master", "camera-master.mov",
     {"-c:v", "prores_ks", "-profile:v", "3", "-pix_fmt", "yuv422p10le", "-c:a", "pcm_s24le"}},
    {"webcam", "webcam.avi", {"-c:v", "mjpeg", "-pix_fmt", "yuvj422p", "-q:v", "2", "-c:a", "pcm_s16le"}},
    {"full_colour", "full-colour.mkv",
     {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv444p", "-c:a", "aac"}},
    {"phone", "phone.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"}},
};

void PrintTo(const Source& source, std::ostream* out) { *out << source.name; }

Json range(double start, double end) { return {{"start_seconds", start}, {"end_seconds", end}}; }

// The cue starts at 0.2 s, so the first picture, the one middle_colour reads, carries no caption
// yet.
Json caption_request(const std::string& input, const std::string& output_name) {
  return {{"input_path", input},
          {"creative_prompt", "a word at the bottom"},
          {"cues", {{{"start_seconds", 0.2}, {"end_seconds", 1.0}, {"text", "Hi"}}}},
          {"avoid_regions", Json::array()},
          {"output_name", output_name}};
}

// `arguments` is a plain function pointer, so the lambdas in the table cannot capture: whatever a
// request needs comes from the input name or is a constant.
struct Render {
  const char* name;
  const char* tool;
  Json (*arguments)(const std::string& input);
  // Where the result names the file written.
  const char* output_key = "output_path";
};

const Render kRenders[] = {
    {"cut", "video_render_cut",
     [](const std::string& input) -> Json {
       return {{"input_path", input}, {"keep_ranges", {range(0.2, 0.9), range(1.6, 2.2)}}, {"output_name", "cut.mp4"}};
     }},
    {"speed_change", "video_render_cut",
     [](const std::string& input) -> Json {
       // The same ranges as the plain cut, 0.7 s + 0.6 s = 1.3 s, which at 1.5 times the speed
       // last about 0.87 s.
       return {{"input_path", input},
               {"keep_ranges", {range(0.2, 0.9), range(1.6, 2.2)}},
               {"playback_speed", 1.5},
               {"output_name", "faster.mp4"}};
     }},
    {"silence_removal", "video_remove_silence",
     [](const std::string& input) -> Json { return {{"input_path", input}, {"output_name", "tight.mp4"}}; }},
    {"speech_cleanup", "video_cleanup_speech",
     [](const std::string& input) { return testing::pause_shortening_cleanup(input, "clean.mp4"); }},
    {"dissolve", "video_render_transition",
     [](const std::string& input) -> Json {
       // Both halves come from one clip, so grey fades into the same grey. At 25 fps the 6 frames
       // last 0.24 s.
       return {{"first_input_path", input}, {"first_range", range(0, 1.2)},  {"second_input_path", input},
               {"second_range", range(1.2, 2.4)}, {"transition", "dissolve"}, {"duration_frames", 6},
               {"output_name", "joined.mp4"}};
     }},
    {"broll", "video_render_broll",
     [](const std::string& input) -> Json {
       // The placement covers 0.8 s, from 0.4 to 1.2, so it uses B-roll from 1.4 to 2.2, inside
       // the 2.4 s the source has.
       return {{"a_roll_path", input},
               {"b_roll_path", input},
               {"placements", {{{"start_seconds", 0.4}, {"end_seconds", 1.2}, {"b_roll_start_seconds", 1.4}}}},
               {"output_name", "overlaid.mp4"}};
     }},
    {"captions", "video_render_captions",
     [](const std::string& input) -> Json { return caption_request(input, "captioned.mp4"); }},
    {"finish", "video_finish",
     [](const std::string& input) -> Json {
       return {{"captions", caption_request(input, "finished.mp4")}, {"source_path", input}};
     },
     "deliverable_path"},
};

void PrintTo(const Render& render, std::ostream* out) { *out << render.name; }

// What FFprobe says of a file's picture stream.
Json picture_stream(const fs::path& file) {
  platform::ChildCommand probe;
  probe.program = "ffprobe";
  probe.args = {"-v", "error", "-select_streams", "v:0", "-show_entries",
                "stream=codec_name,pix_fmt,profile,color_range,color_transfer,color_primaries,color_space", "-of",
                "json", file.string()};
  const auto out = testing::run_blocking(probe);
  if (!out.exit.success()) throw std::runtime_error("ffprobe failed on " + file.string());
  // A file without a video stream gives an empty list, and at(0) then throws here, where the cause
  // is still plain.
  return Json::parse(out.stdout_bytes)["streams"].at(0);
}

// The first picture's middle, averaged to one pixel and shown as RGB by the file's own tags.
std::array<int, 3> middle_colour(const fs::path& file) {
  platform::ChildCommand decode;
  decode.program = "ffmpeg";
  // On a 160x120 picture the crop takes columns 64 to 95, centred, and rows 20 to 51, clear of the
  // bottom where the caption request wants its word. Scaling to one pixel averages out compression
  // noise.
  decode.args = {"-v", "error", "-i", file.string(), "-vf", "crop=32:32:64:20,scale=1:1", "-frames:v", "1",
                 "-f", "rawvideo", "-pix_fmt", "rgb24", "-"};
  const auto out = testing::run_blocking(decode);
  if (!out.exit.success() || out.stdout_bytes.size() != 3) throw std::runtime_error("cannot decode " + file.string());
  // Where char is signed, 0xE0 would become -32 without the cast, not 224.
  return {static_cast<unsigned char>(out.stdout_bytes[0]), static_cast<unsigned char>(out.stdout_bytes[1]),
          static_cast<unsigned char>(out.stdout_bytes[2])};
}

// The profile list leaves out High 10, High 4:2:2 and High 4:4:4 Predictive, which many players
// cannot decode. A field missing from the probe reads as an empty string and fails its check
// instead of throwing.
void expect_playable(const fs::path& file) {
  const Json stream = picture_stream(file);
  EXPECT_EQ(stream.value("codec_name", ""), "h264");
  EXPECT_EQ(stream.value("pix_fmt", ""), "yuv420p");
  const std::string profile = stream.value("profile", "");
  EXPECT_TRUE(profile == "Baseline" || profile == "Constrained Baseline" || profile == "Main" || profile == "High")
      << profile;
}

class DeviceSourceTest : public testing::ServedToolsTest {
 protected:
  void SetUp() override {
    // The speech cleanup transcribes with the stand-in; the tones hold no words.
    const auto program = testing::write_whisper_standin(scratch_.path("whisper"));
    const auto model = testing::write_whisper_model(scratch_.path("models"), "ggml-base.en.bin");
    server_ = EngineServer(std::make_shared<const EngineContext>(testing::with_whisper(engine_.context(), program, model)));
  }

  // Copies `source` into the workspace; its name there.
  std::string add(const Source& source) {
    const auto fixture = testing::cached_fixture({source.file_name, grey_with_a_pause(source.encoding)});
    testing::copy_fixture_file(fixture, workspace_.root(), source.file_name);
    return source.file_name;
  }

  testing::TempWorkspace scratch_;
};

// The parameters are the full product of both tables, 5 sources by 8 renders or 40 tests, so a new
// source adds 8 and a new render 5.
class EveryRenderTest : public DeviceSourceTest,
                        public ::testing::WithParamInterface<std::tuple<Source, Render>> {};

// Grey 224 may come out between 220 and 228. The margin is tight enough to catch a range mistake:
// full-range 224 read as limited range becomes (224 - 16) x 255 / 219, about 242.
TEST_P(EveryRenderTest, WritesEightBitFourTwoZeroH264InTheSourcesColours) {
  const auto& [source, render] = GetParam();
  const std::string input = add(source);
  const Json result = rendered(render.tool, render.arguments(input));
  ASSERT_FALSE(result.is_null());
  const fs::path output = workspace_.path(result[render.output_key].get<std::string>());
  expect_playable(output);

  const Json stream = picture_stream(output);
  // The HLG tags must survive the drop to 8 bits: the samples still follow the HLG curve, and
  // without the tags a player would show them with the wrong one.
  if (source.hlg) {
    EXPECT_EQ(stream.value("color_transfer", ""), "arib-std-b67");
    EXPECT_EQ(stream.value("color_primaries", ""), "bt2020");
    EXPECT_EQ(stream.value("color_space", ""), "bt2020nc");
  }
  // A full-range source is converted, not reinterpreted: its grey stays that grey.
  for (const int channel : middle_colour(output)) EXPECT_NEAR(channel, kGrey, 4) << source.name;
}

INSTANTIATE_TEST_SUITE_P(Devices, EveryRenderTest,
                         ::testing::Combine(::testing::ValuesIn(kSources), ::testing::ValuesIn(kRenders)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// xfade negotiates 4:4:4 on its own; the output does not follow it.
class EveryTransitionTest : public DeviceSourceTest, public ::testing::WithParamInterface<const char*> {};

// The source is already yuv420p, so any 4:4:4 in the result could only come from the join itself.
TEST_P(EveryTransitionTest, JoinsTwoPlainClipsIntoEightBitFourTwoZero) {
  const std::string input = add(kSources[4]);
  const Json result = rendered("video_render_transition", {{"first_input_path", input},
                                                           {"first_range", range(0, 1.2)},
                                                           {"second_input_path", input},
                                                           {"second_range", range(1.2, 2.4)},
                                                           {"transition", GetParam()},
                                                           {"duration_frames", 6},
                                                           {"output_name", "joined.mp4"}});
  ASSERT_FALSE(result.is_null());
  expect_playable(workspace_.path(result["output_path"].get<std::string>()));
}

// No name function is given, so GoogleTest numbers these cases from 0 in this order; inserting a
// kind renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Kinds, EveryTransitionTest,
                         ::testing::Values("hard_cut", "audio_crossfade", "dissolve", "dip_to_black", "wipe_left",
                                           "slide_left"));

TEST_F(DeviceSourceTest, ThePlaybackCopyRefusesH264ThatPhonesDoNotPlay) {
  const std::string input = add(kSources[3]);
  // `call` gives back the raw answer with its error flag, as a refusal is expected here. The
  // message has to name the format wanted, the one found and a renderer as the way out.
  const Json answer = call("video_prepare_playback", {{"input_path", input}, {"output_name", "web.mp4"}});
  EXPECT_TRUE(answer.value("isError", false));
  const std::string text = answer["content"][0]["text"];
  EXPECT_NE(text.find("8-bit 4:2:0 H264"), std::string::npos) << text;
  EXPECT_NE(text.find("yuv444p"), std::string::npos) << text;
  EXPECT_NE(text.find("renderer"), std::string::npos) << text;
  // A refusal leaves no file behind, so the copy made below can use the same name.
  EXPECT_FALSE(fs::exists(engine_.context().artifacts_dir / "web.mp4"));

  // The same picture rendered plays, and its copy is made.
  const Json cut = rendered("video_render_cut", {{"input_path", input},
                                                 {"keep_ranges", {range(0.2, 2.2)}},
                                                 {"output_name", "cut.mp4"}});
  ASSERT_FALSE(cut.is_null());
  // The cut's own output path goes back in as input: the yuv444p source was refused, its yuv420p
  // render is accepted.
  const Json copy = rendered("video_prepare_playback", {{"input_path", cut["output_path"]}, {"output_name", "web.mp4"}});
  ASSERT_FALSE(copy.is_null());
  expect_playable(workspace_.path(copy["output_path"].get<std::string>()));
}

}  // namespace
}  // namespace zuvo
