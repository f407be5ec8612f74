// B-roll renders on real media made with FFmpeg.
#include <signal.h>

#include <gtest/gtest.h>

#include <thread>

#include "base/text.h"
#include "support/artifact_listing.h"
#include "support/audio_fixtures.h"
#include "support/composition_fixtures.h"
#include "support/engine_session.h"
#include "support/eventually.h"
#include "support/ffmpeg_standin.h"
#include "support/lineage_records.h"
#include "support/marker_media.h"
#include "support/media_fixtures.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "support/tool_call.h"
#include "video/broll/broll_render.h"
#include "video/child_runs/timed_child.h"
#include "video/encoding/encoder_selection.h"
#include "video/ffmpeg/ffmpeg_numbers.h"
#include "video/ffmpeg/rotation_filter.h"
#include "video/media/cut_timeline.h"
#include "video/media/frame_size.h"
#include "video/media/media_probe.h"
#include "video/sound_lineage/audio_lineage.h"
#include "video/tools/video_render_broll.h"
#include "video/workspace/file_stamp.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

// How much the picture leans to red: the mean of red minus the larger of green and blue.
double redness(const RgbaImage& image) {
  double total = 0;
  for (std::uint32_t y = 0; y < image.height(); ++y) {
    for (std::uint32_t x = 0; x < image.width(); ++x) {
      const Rgba p = image.pixel(x, y);
      total += static_cast<double>(p.r) - std::max(p.g, p.b);
    }
  }
  return total / (static_cast<double>(image.width()) * image.height());
}

// 1.5 s of a 160x120 picture at 25 fps over a stereo sweep (a sound no shift of itself
// matches), its picture and sound stored with `codecs` in `file_name`'s container.
testing::FixtureRecipe swept_a_roll(const std::string& file_name, const std::vector<std::string>& codecs) {
  std::vector<std::string> args = {
      "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1.5", "-f", "lavfi", "-i",
      "aevalsrc=exprs=0.5*sin(2*PI*(220+400*t)*t)|0.4*sin(2*PI*(330+300*t)*t):sample_rate=48000:duration=1.5"};
  args.insert(args.end(), codecs.begin(), codecs.end());
  return {"broll_" + file_name, args};
}

// A USB webcam's capture: Motion JPEG and 16-bit PCM in AVI.
const std::vector<std::string> kWebcamCodecs = {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p", "-c:a", "pcm_s16le"};

class BrollRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::copy_media_fixture(testing::Media::video_with_audio, workspace_.path("media"), "a-roll.mp4");
    testing::copy_composition_fixture(testing::CompositionMedia::red_clip_30fps, workspace_.path("media"), "red.mp4");
  }
  RenderBrollArgs args(std::vector<BrollPlacement> placements, const std::string& output) const {
    RenderBrollArgs out;
    out.a_roll_path = "media/a-roll.mp4";
    out.b_roll_path = "media/red.mp4";
    out.placements = std::move(placements);
    out.output_name = output;
    return out;
  }
  Result<BrollRender> render(RenderBrollArgs request) {
    return engine_.run(render_broll(engine_.context(), std::move(request)));
  }
  fs::path artifact(const std::string& name) const { return engine_.context().artifacts_dir / name; }
  RgbaImage picture(const std::string& name, double seconds) {
    return testing::decoded_picture(artifact(name), seconds, scratch_.root());
  }

  testing::TempWorkspace scratch_;
  testing::TempWorkspace workspace_;
  testing::TestEngine engine_{workspace_.root()};
};

TEST_F(BrollRenderTest, AWindowWithFadesOverTheUntouchedARoll) {
  const auto rendered = render(args({{0.5, 1.5, 1.0}}, "broll.mp4"));
  ASSERT_TRUE(rendered.ok()) << rendered.error().single_line();
  EXPECT_EQ(rendered->output_path, ".marlet/artifacts/broll.mp4");
  EXPECT_EQ(rendered->transition_frames.value, 8);
  EXPECT_DOUBLE_EQ(rendered->transition_seconds, 0.32);
  EXPECT_EQ(rendered->width.value, 320u);
  EXPECT_EQ(rendered->height.value, 240u);
  EXPECT_EQ(rendered->frame_rate, "25/1");
  EXPECT_EQ(rendered->audio_source, "media/a-roll.mp4");
  ASSERT_EQ(rendered->acceleration.inputs.size(), 2u);
  EXPECT_EQ(rendered->acceleration.inputs[0].input_path, "media/a-roll.mp4");
  EXPECT_EQ(rendered->acceleration.inputs[1].input_path, "media/red.mp4");
  EXPECT_EQ(rendered->encoder.codec, "libx264");

  // The output lasts as long as the A-roll though the window ends early, and its sound is the A-roll's, bit for bit.
  const auto a_roll = engine_.run(probe_media(engine_.context(), "media/a-roll.mp4")).value();
  EXPECT_NEAR(rendered->output_duration_seconds, a_roll.duration_seconds, 0.05);
  EXPECT_EQ(testing::stream_hash(artifact("broll.mp4"), "a:0"),
            testing::stream_hash(workspace_.path("media/a-roll.mp4"), "a:0"));

  // Before the window the A-roll shows, inside it the red B-roll fills the frame, after it the A-roll again;
  // during the fade-in the picture is part way between.
  const RgbaImage full = picture("broll.mp4", 1.0);
  const double before = redness(picture("broll.mp4", 0.3));
  const double fading = redness(picture("broll.mp4", 0.66));
  const double inside = redness(full);
  const double after = redness(picture("broll.mp4", 1.8));
  EXPECT_GT(inside, 180);
  EXPECT_LT(before, 60);
  EXPECT_LT(after, 60);
  EXPECT_GT(fading, before + 30);
  EXPECT_LT(fading, inside - 30);
  EXPECT_TRUE(testing::is_strong_red(full.pixel(0, 0)));
  EXPECT_TRUE(testing::is_strong_red(full.pixel(319, 239)));

  const Lineage lineage = testing::recorded_lineage(engine_.context().artifacts_dir, artifact("broll.mp4")).value();
  EXPECT_EQ(lineage.operation, LineageOperation::copy);
  EXPECT_EQ(lineage.lossy_generations.value, 0u);
  EXPECT_EQ(lineage.source_paths, std::vector<std::string>{"media/a-roll.mp4"});
}

TEST_F(BrollRenderTest, ARotatedARollIsRenderedAsDisplayed) {
  testing::copy_media_fixture(testing::Media::rotated_video, workspace_.path("media"), "phone.mp4");
  RenderBrollArgs request = args({{0.4, 1.2, 0}, {1.2, 1.9, 2}}, "phone.mp4");
  request.a_roll_path = "media/phone.mp4";
  request.transition_frames = U8(2);
  const auto rendered = render(request);
  ASSERT_TRUE(rendered.ok()) << rendered.error().single_line();
  EXPECT_EQ(rendered->width.value, 240u);
  EXPECT_EQ(rendered->height.value, 320u);
  const auto output = engine_.run(probe_media(engine_.context(), ".marlet/artifacts/phone.mp4")).value();
  EXPECT_EQ(output.display_rotation_degrees.value, 0);
  EXPECT_EQ(output.width->value, 240u);
  EXPECT_EQ(output.height->value, 320u);
  EXPECT_TRUE(testing::is_strong_red(picture("phone.mp4", 0.8).pixel(120, 160)));
}

TEST_F(BrollRenderTest, RefusalsWriteNothing) {
  testing::copy_media_fixture(testing::Media::silent_video, workspace_.path("media"), "silent.mp4");
  RenderBrollArgs silent = args({{0.5, 1.5, 0}}, "x.mp4");
  silent.a_roll_path = "media/silent.mp4";
  RenderBrollArgs slow_fades = args({{0.5, 1.5, 0}}, "x.mp4");
  slow_fades.transition_frames = U8(31);
  RenderBrollArgs short_window = args({{0.5, 1.0, 0}}, "x.mp4");
  RenderBrollArgs past_b_roll = args({{0.5, 1.5, 2.5}}, "x.mp4");
  RenderBrollArgs wrong_extension = args({{0.5, 1.5, 0}}, "x.mov");
  const struct {
    RenderBrollArgs request;
    std::string message;
  } cases[] = {
      {silent, "A-roll rendering requires video and audio streams in the A-roll input"},
      {slow_fades, "transition_frames must be between 2 and 30"},
      {short_window, "B-roll placement 0 must be longer than two transition fades"},
      {past_b_roll, "B-roll placement 0 is outside the B-roll source timeline"},
      {args({}, "x.mp4"), "placements must contain at least one B-roll window"},
      {wrong_extension, "output_name must end with .mp4"},
  };
  for (const auto& c : cases) {
    const auto rendered = render(c.request);
    ASSERT_FALSE(rendered.ok());
    EXPECT_EQ(rendered.error().single_line(), c.message);
  }
  for (const auto& event : engine_.context().performance->snapshot().events) {
    EXPECT_NE(event.stage, PerformanceStage::broll_render);
  }
  EXPECT_TRUE(testing::artifact_names(engine_.context().artifacts_dir).empty());
}

TEST_F(BrollRenderTest, AKnownLossyARollIsAcceptedBecauseItsAudioIsOnlyCopied) {
  testing::mark_lossy_delivery(engine_.context(), "media/a-roll.mp4");
  const auto rendered = render(args({{0.5, 1.5, 0}}, "from-delivery.mp4"));
  ASSERT_TRUE(rendered.ok()) << rendered.error().single_line();
  // The copy adds no generation: the output carries the delivery's count, as a copy.
  const Lineage lineage =
      testing::recorded_lineage(engine_.context().artifacts_dir, artifact("from-delivery.mp4")).value();
  EXPECT_EQ(lineage.operation, LineageOperation::copy);
  EXPECT_EQ(lineage.lossy_generations.value, 1u);
}

// MP4 holds PCM not at all and FLAC only as an experiment: such an A-roll's sound is encoded
// as a cut encodes an .mp4's, and its lineage recorded as that cut records it.
TEST_F(BrollRenderTest, SoundMp4CannotHoldAsItIsIsEncodedAsACutEncodesIt) {
  const struct {
    std::string name;
    std::vector<std::string> codecs;
  } cases[] = {
      {"webcam.avi", kWebcamCodecs},
      // A camera master: ProRes 422 HQ and 24-bit PCM.
      {"camera.mov", {"-c:v", "prores_ks", "-profile:v", "3", "-c:a", "pcm_s24le"}},
      {"export.mkv", {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "flac"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path a_roll = testing::copy_fixture_file(testing::cached_fixture(swept_a_roll(c.name, c.codecs)),
                                                       workspace_.path("media"), c.name);
    const std::string output = fs::path(c.name).stem().string() + ".mp4";
    RenderBrollArgs request = args({{0.3, 1.1, 0.5}}, output);
    request.a_roll_path = "media/" + c.name;
    request.transition_frames = U8(2);
    const auto rendered = render(request);
    ASSERT_TRUE(rendered.ok()) << rendered.error().single_line();
    EXPECT_EQ(rendered->audio_source, request.a_roll_path);

    const auto a_roll_info = engine_.run(probe_media(engine_.context(), request.a_roll_path)).value();
    const auto output_info = engine_.run(probe_media(engine_.context(), rendered->output_path)).value();
    EXPECT_EQ(output_info.audio_codec, "aac");
    EXPECT_NEAR(rendered->output_duration_seconds, a_roll_info.duration_seconds, 0.05);
    // The A-roll's sound within AAC's rounding, in place and for its whole length.
    const std::vector<float> expected = testing::decoded_sound(a_roll);
    const std::vector<float> actual = testing::decoded_sound(artifact(output));
    ASSERT_EQ(expected.size(), 72000u);
    EXPECT_NEAR(static_cast<double>(actual.size()), static_cast<double>(expected.size()), 1024);
    const auto aligned = testing::align_sound(expected, actual, 2400, expected.size() - 2400, 480);
    EXPECT_EQ(aligned.lag, 0);
    EXPECT_GT(aligned.correlation, 0.999);
    EXPECT_LT(aligned.largest_difference, 0.05);

    const auto lineage = testing::recorded_lineage(engine_.context().artifacts_dir, artifact(output));
    ASSERT_TRUE(lineage.has_value());
    EXPECT_EQ(lineage->operation, LineageOperation::edit);
    EXPECT_EQ(lineage->lossy_generations.value, 1u);
    EXPECT_EQ(lineage->source_paths, std::vector<std::string>{request.a_roll_path});
    EXPECT_EQ(lineage->source_hashes, std::vector<std::string>{sha256_file(a_roll).value()});
  }
}

// Encoding the sound again would add a lossy generation to a known lossy delivery: refused
// before any render, as a cut refuses it.
TEST_F(BrollRenderTest, AKnownLossyARollWhoseSoundMustBeEncodedIsRefused) {
  testing::copy_fixture_file(testing::cached_fixture(swept_a_roll("webcam.avi", kWebcamCodecs)),
                             workspace_.path("media"), "delivery.avi");
  testing::mark_lossy_delivery(engine_.context(), "media/delivery.avi");
  const auto planted = testing::artifact_names(engine_.context().artifacts_dir);
  RenderBrollArgs request = args({{0.3, 1.1, 0.5}}, "from-delivery.mp4");
  request.a_roll_path = "media/delivery.avi";
  request.transition_frames = U8(2);
  const auto rendered = render(request);
  ASSERT_FALSE(rendered.ok());
  EXPECT_TRUE(rendered.error().single_line().starts_with(
      "audio fidelity guard: input media/delivery.avi is a known lossy Zuvo delivery (1 generation(s))"))
      << rendered.error().single_line();
  for (const auto& event : engine_.context().performance->snapshot().events) {
    EXPECT_NE(event.stage, PerformanceStage::broll_render);
  }
  EXPECT_EQ(testing::artifact_names(engine_.context().artifacts_dir), planted);
}

TEST_F(BrollRenderTest, TheToolAnswersWithItsKeysInOrder) {
  const auto answer = testing::call_tool(
      engine_, video_render_broll_tool(),
      Json::parse(R"({"a_roll_path":"media/a-roll.mp4","b_roll_path":"media/red.mp4","placements":[[0.5,1.5,0]],
                      "output_name":"tool.mp4","quality":"standard"})"));
  ASSERT_FALSE(answer.is_error) << answer.text;
  std::vector<std::string> keys;
  const auto result = OrderedJson::parse(answer.text);
  for (const auto& [key, value] : result.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"acceleration", "encoder", "a_roll_path", "b_roll_path", "output_path",
                                            "placements", "transition_frames", "transition_seconds",
                                            "output_duration_seconds", "width", "height", "frame_rate",
                                            "audio_source"}));
  EXPECT_EQ(result["placements"], OrderedJson::parse(
                                      R"([{"start_seconds":0.5,"end_seconds":1.5,"b_roll_start_seconds":0.0}])"));
  EXPECT_FALSE(result["acceleration"].contains("encoder"));
}

}  // namespace
}  // namespace zuvo

namespace zuvo {
namespace {

namespace fs = std::filesystem;

// 160x120 at `rate` fps, 4 s, with sound: an A-roll whose frames fall on window edges below.
fs::path small_a_roll(int rate) {
  const std::string fps = std::to_string(rate);
  return testing::cached_fixture(
      {"broll_a_roll_160x120_" + fps + "fps.mp4",
       {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=" + fps + ":duration=4", "-f", "lavfi", "-i",
        "sine=frequency=440:sample_rate=48000:duration=4", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
        "yuv420p", "-c:a", "aac", "-shortest"}});
}

// 96x72 at 30 fps, 20 s, with sound: a keyframe every 50 frames and B-frames between, so a
// window's first frame is decoded from a keyframe well before it, and out of order.
fs::path keyframed_b_roll() {
  return testing::cached_fixture(
      {"broll_b_roll_96x72_gop50.mp4",
       {"-f", "lavfi", "-i", "testsrc=size=96x72:rate=30:duration=20", "-f", "lavfi", "-i",
        "sine=frequency=660:sample_rate=48000:duration=20", "-c:v", "libx264", "-preset", "veryfast", "-g", "50",
        "-bf", "3", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"}});
}

// The same B-roll shown turned by a quarter.
fs::path rotated_b_roll() {
  return testing::cached_fixture({"broll_b_roll_96x72_gop50_rotated.mp4",
                                  {"-i", keyframed_b_roll().string(), "-c", "copy", "-metadata:s:v:0", "rotate=90"}});
}

// MPEG program stream: its timestamps start half a second in, the sound's before the picture's,
// and count in 1/90000 s; its keyframes (every 45 frames) often carry no presentation time.
fs::path late_starting_b_roll() {
  return testing::cached_fixture(
      {"broll_b_roll_96x72.mpg",
       {"-f", "lavfi", "-i", "testsrc=size=96x72:rate=30:duration=20", "-f", "lavfi", "-i",
        "sine=frequency=660:sample_rate=48000:duration=20", "-c:v", "mpeg2video", "-g", "45", "-bf", "2", "-c:a",
        "mp2", "-shortest"}});
}

// The keyframed B-roll's packets in an MPEG transport stream, under a name the engine takes.
fs::path transport_stream_b_roll() {
  return testing::cached_fixture(
      {"broll_b_roll_96x72_gop50_ts.mpg", {"-i", keyframed_b_roll().string(), "-c", "copy", "-f", "mpegts"}});
}

// Two seconds of picture in an MPEG transport stream beside a sound stream with no packets,
// which FFprobe describes with a sample rate of 0.
fs::path soundless_transport_stream_b_roll() {
  return testing::cached_fixture(
      {"broll_b_roll_64x48_empty_audio_ts.mpg",
       {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=2", "-f", "lavfi", "-i", "anullsrc=r=48000:d=2",
        "-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "mp2",
        "-frames:a", "0", "-f", "mpegts"}});
}

// The keyframed B-roll's packets in Matroska.
fs::path matroska_b_roll() {
  return testing::cached_fixture({"broll_b_roll_96x72_gop50.mkv", {"-i", keyframed_b_roll().string(), "-c", "copy"}});
}

// VP8 in WebM, a keyframe every 50 frames.
fs::path webm_b_roll() {
  return testing::cached_fixture({"broll_b_roll_96x72_gop50.webm",
                                  {"-f", "lavfi", "-i", "testsrc=size=96x72:rate=30:duration=20", "-c:v", "libvpx",
                                   "-g", "50", "-b:v", "200k"}});
}

// The same WebM with its cues (the index of its keyframes) blanked into a void element, so a
// seek must read through the file to find a keyframe.
fs::path webm_without_cues(const fs::path& folder) {
  std::string bytes = testing::read_file(webm_b_roll());
  const std::string cues_id = "\x1c\x53\xbb\x6b";
  const auto at = bytes.rfind(cues_id);
  EXPECT_NE(at, std::string::npos);
  const auto size_byte = static_cast<unsigned char>(bytes[at + 4]);
  std::size_t size_length = 1;
  while (!(size_byte & (0x80 >> (size_length - 1)))) ++size_length;
  std::uint64_t size = size_byte & (0xff >> size_length);
  for (std::size_t i = 1; i < size_length; ++i) size = (size << 8) | static_cast<unsigned char>(bytes[at + 4 + i]);
  // A void element (ID 0xEC) with a three-byte size covers the cues' ID, size and content.
  const std::uint64_t covered = size_length + size;
  bytes.replace(at, 4, std::string{'\xec', static_cast<char>(0x20 | (covered >> 16)),
                                   static_cast<char>((covered >> 8) & 0xff), static_cast<char>(covered & 0xff)});
  const fs::path file = folder / "no-cues.webm";
  testing::write_file(file, bytes);
  return file;
}

// 25 fps, 20 s: a B-roll whose rate is not the A-roll's.
fs::path pal_b_roll() {
  return testing::cached_fixture(
      {"broll_b_roll_96x72_25fps.mp4",
       {"-f", "lavfi", "-i", "testsrc=size=96x72:rate=25:duration=20", "-c:v", "libx264", "-preset", "veryfast", "-g",
        "50", "-bf", "3", "-pix_fmt", "yuv420p"}});
}

// Ten minutes at 64x48 and 5 fps: long enough that a window from its end is far from its start.
fs::path long_b_roll() {
  return testing::cached_fixture(
      {"broll_b_roll_64x48_10min.mp4",
       {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=600", "-c:v", "libx264", "-preset", "ultrafast",
        "-pix_fmt", "yuv420p"}});
}

// One MD5 per decoded video frame.
std::vector<std::string> frame_hashes(const fs::path& file) {
  platform::ChildCommand command;
  command.program = "ffmpeg";
  command.args = {"-hide_banner", "-v", "error", "-nostdin", "-i", file.string(), "-map", "0:v", "-f", "framemd5", "-"};
  const auto ran = testing::run_blocking(command);
  EXPECT_TRUE(ran.exit.success()) << stderr_excerpt(ran.stderr_lines);
  std::vector<std::string> hashes;
  for (const auto line : split_lines(ran.stdout_bytes)) {
    if (!line.empty() && line.front() != '#') hashes.emplace_back(line.substr(line.rfind(',') + 1));
  }
  return hashes;
}

// What a window shows when the whole B-roll is decoded from its start: one decode split
// among the windows, each cut at its B-roll start for its length, brought to the A-roll rate,
// scaled to cover the frame, faded through alpha, moved to its start and overlaid between its
// start and end. Memory grows with the windows, so only for small media.
std::string single_decode_graph(const std::vector<BrollPlacement>& placements, FrameSize frame,
                                std::int16_t b_roll_rotation, double transition_seconds, double rate) {
  const std::string size = frame_size_text(frame);
  const std::size_t n = placements.size();
  std::string graph = "[0:v]setpts=PTS-STARTPTS,format=yuv420p,settb=AVTB[base0];[1:v]null" +
                      input_rotation_filter(b_roll_rotation) + ",split=" + std::to_string(n);
  for (std::size_t k = 0; k < n; ++k) graph += "[bs" + std::to_string(k) + "]";
  for (std::size_t k = 0; k < n; ++k) {
    const auto& p = placements[k];
    const double length = p.end_seconds - p.start_seconds;
    const std::string index = std::to_string(k);
    graph += ";[bs" + index + "]trim=start=" + ffmpeg_seconds(p.b_roll_start_seconds) +
             ":duration=" + ffmpeg_seconds(length) + ",setpts=PTS-STARTPTS,fps=" + ffmpeg_seconds(rate) + ",scale=" +
             size + ":force_original_aspect_ratio=increase,crop=" + size + ",setsar=1,format=yuva420p,fade=t=in:st=0:d=" +
             ffmpeg_seconds(transition_seconds) + ":alpha=1,fade=t=out:st=" +
             ffmpeg_seconds(length - transition_seconds) + ":d=" + ffmpeg_seconds(transition_seconds) +
             ":alpha=1,settb=AVTB,setpts=PTS+" + ffmpeg_seconds(p.start_seconds) + "/TB[br" + index + "];[base" + index +
             "][br" + index + "]overlay=0:0:eof_action=pass:shortest=0:enable='between(t," +
             ffmpeg_seconds(p.start_seconds) + "," + ffmpeg_seconds(p.end_seconds) + ")'" +
             (k + 1 == n ? "[outv]" : "[base" + std::to_string(k + 1) + "]");
  }
  return graph;
}

struct WindowsCase {
  std::string name;
  std::string a_roll;
  double rate;
  std::string b_roll;
  std::int16_t rotation;
  std::vector<BrollPlacement> placements;
};

class BrollWindowsTest : public ::testing::Test {
 protected:
  Result<BrollRender> render(const std::string& a_roll, const std::string& b_roll,
                             std::vector<BrollPlacement> placements, const std::string& output,
                             std::uint8_t transition_frames) {
    RenderBrollArgs args;
    args.a_roll_path = "media/" + a_roll;
    args.b_roll_path = "media/" + b_roll;
    args.placements = std::move(placements);
    args.transition_frames = U8(transition_frames);
    args.output_name = output;
    return engine_.run(render_broll(engine_.context(), std::move(args)));
  }
  fs::path artifact(const std::string& name) const { return engine_.context().artifacts_dir / name; }

  // Each case's render against one decode of its whole B-roll (`single_decode_graph`), frame by frame.
  void expect_single_decode_pictures(const std::vector<WindowsCase>& cases) {
    const std::uint8_t transition_frames = 4;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const auto rendered = render(c.a_roll, c.b_roll, c.placements, c.name + ".mp4", transition_frames);
      ASSERT_TRUE(rendered.ok()) << rendered.error().single_line();

      const fs::path reference = scratch_.path(c.name + "-single-decode.mp4");
      platform::ChildCommand command;
      command.program = "ffmpeg";
      command.args = {"-hide_banner", "-nostdin", "-v", "error", "-noautorotate", "-i",
                      workspace_.path("media/" + c.a_roll).string(), "-noautorotate", "-i",
                      workspace_.path("media/" + c.b_roll).string(), "-filter_complex",
                      single_decode_graph(c.placements, {160, 120}, c.rotation, transition_frames / c.rate, c.rate),
                      "-map", "[outv]", "-map", "0:a:0"};
      for (auto& arg : encoder_arguments(rendered->encoder, 160, 120, RenderQuality::draft)) command.args.push_back(arg);
      for (const std::string arg : {"-c:a", "copy", "-movflags", "+faststart", "-t", "4.000000", "-y"}) {
        command.args.push_back(arg);
      }
      command.args.push_back(reference.string());
      const auto ran = testing::run_blocking(command);
      ASSERT_TRUE(ran.exit.success()) << stderr_excerpt(ran.stderr_lines);

      const auto hashes = frame_hashes(artifact(c.name + ".mp4"));
      EXPECT_EQ(hashes.size(), static_cast<std::size_t>(4 * c.rate));
      EXPECT_EQ(hashes, frame_hashes(reference));
    }
  }

  testing::TempWorkspace workspace_;
  testing::TempWorkspace scratch_;
  testing::TestEngine engine_{workspace_.root()};
};

TEST_F(BrollWindowsTest, EveryWindowShowsWhatOneDecodeOfTheWholeBRollGives) {
  testing::copy_fixture_file(small_a_roll(25), workspace_.path("media"), "a-roll.mp4");
  testing::copy_fixture_file(small_a_roll(30), workspace_.path("media"), "a-roll-30.mp4");
  testing::copy_fixture_file(keyframed_b_roll(), workspace_.path("media"), "keyframed.mp4");
  testing::copy_fixture_file(rotated_b_roll(), workspace_.path("media"), "rotated.mp4");
  testing::copy_fixture_file(long_b_roll(), workspace_.path("media"), "long.mp4");
  testing::copy_fixture_file(pal_b_roll(), workspace_.path("media"), "pal.mp4");
  // Window edges on and off the A-roll's frame grid; B-roll starts between keyframes.
  expect_single_decode_pictures({
      // Two touching windows from the same B-roll time, then one from far later; 30 fps under 25.
      {"same-and-far", "a-roll.mp4", 25, "keyframed.mp4", 0, {{0.4, 1.2, 1.0}, {1.2, 2.0, 1.0}, {2.4, 3.6, 17.0}}},
      // 25 fps under 30, windows off both grids.
      {"rates-differ", "a-roll-30.mp4", 30, "pal.mp4", 0, {{0.1, 1.93, 2.37}, {1.93, 3.3, 0.51}, {3.35, 3.97, 11.111}}},
      {"rotated", "a-roll.mp4", 25, "rotated.mp4", 90, {{0.4, 1.6, 5.5}, {2.0, 3.2, 0.0}}},
      // The second window comes from the last seconds of ten minutes.
      {"deep", "a-roll.mp4", 25, "long.mp4", 0, {{0.8, 1.6, 12.0}, {2.4, 3.6, 590.0}}},
  });
}

TEST_F(BrollWindowsTest, WindowsFromOtherContainersShowWhatOneDecodeOfTheWholeBRollGives) {
  testing::copy_fixture_file(small_a_roll(25), workspace_.path("media"), "a-roll.mp4");
  testing::copy_fixture_file(matroska_b_roll(), workspace_.path("media"), "keyframed.mkv");
  testing::copy_fixture_file(webm_b_roll(), workspace_.path("media"), "vp8.webm");
  testing::copy_fixture_file(webm_without_cues(scratch_.root()), workspace_.path("media"), "no-cues.webm");
  testing::copy_fixture_file(late_starting_b_roll(), workspace_.path("media"), "late.mpg");
  testing::copy_fixture_file(transport_stream_b_roll(), workspace_.path("media"), "transport.mpg");
  // B-roll starts between keyframes, one a hundredth of a second after a picture, in an order
  // that goes back and forth.
  const std::vector<BrollPlacement> back_and_forth = {{0.4, 1.2, 3.01}, {1.2, 2.0, 1.0}, {2.0, 3.2, 11.0},
                                                      {3.3, 3.96, 17.5}};
  expect_single_decode_pictures({
      {"matroska", "a-roll.mp4", 25, "keyframed.mkv", 0, back_and_forth},
      {"webm", "a-roll.mp4", 25, "vp8.webm", 0, back_and_forth},
      {"webm-without-cues", "a-roll.mp4", 25, "no-cues.webm", 0, back_and_forth},
      // Seeks into MPEG streams land on any timestamp, and FFmpeg times them from their video's start.
      {"program-stream", "a-roll.mp4", 25, "late.mpg", 0, back_and_forth},
      {"transport-stream", "a-roll.mp4", 25, "transport.mpg", 0, back_and_forth},
  });
}

TEST_F(BrollWindowsTest, AWindowStartingInsideAStillShowsItFromItsStart) {
  testing::copy_fixture_file(small_a_roll(25), workspace_.path("media"), "a-roll.mp4");
  const fs::path screen = testing::copy_fixture_file(
      testing::marker_media_fixture(testing::MarkerShape::screen_recording), workspace_.path("media"), "screen.mp4");
  // Stills from 2.1 s and 5 s. The first window starts 1.9 s into the one from 2.1 s, whose next
  // frame comes 1 s later; the second lies wholly inside the one from 5 s.
  const auto rendered = render("a-roll.mp4", "screen.mp4", {{0.4, 1.8, 4.0}, {2.2, 3.6, 6.0}}, "screen.mp4", 2);
  ASSERT_TRUE(rendered.ok()) << rendered.error().single_line();

  const auto stills = testing::marker_seconds(testing::MarkerShape::screen_recording);
  const Rgba second = testing::decoded_picture(screen, stills[1], scratch_.root()).pixel(32, 18);
  const Rgba third = testing::decoded_picture(screen, stills[2], scratch_.root()).pixel(32, 18);
  const auto near = [](Rgba a, Rgba b) {
    return std::abs(a.r - b.r) <= 12 && std::abs(a.g - b.g) <= 12 && std::abs(a.b - b.b) <= 12;
  };
  ASSERT_FALSE(near(second, third));
  const struct {
    double a_roll_seconds;
    Rgba still;
  } instants[] = {
      // Past the fade-in, B-roll 4.2 s: the still from 2.1 s, and so until B-roll 5 s, A-roll 1.4 s.
      {0.6, second}, {1.32, second}, {1.48, third},
      // From the second window's start to its end, B-roll 6.2 to 7.4 s.
      {2.4, third}, {2.9, third}, {3.44, third},
  };
  for (const auto& instant : instants) {
    const Rgba shown = testing::decoded_picture(artifact("screen.mp4"), instant.a_roll_seconds, scratch_.root())
                           .pixel(80, 60);
    EXPECT_TRUE(near(shown, instant.still))
        << instant.a_roll_seconds << " s shows " << int{shown.r} << "," << int{shown.g} << "," << int{shown.b}
        << " for " << int{instant.still.r} << "," << int{instant.still.g} << "," << int{instant.still.b};
  }
}

TEST_F(BrollWindowsTest, ABRollWhoseSoundFFprobeCannotDescribeIsListedByItsPictureAlone) {
  testing::copy_fixture_file(small_a_roll(25), workspace_.path("media"), "a-roll.mp4");
  const fs::path b_roll = testing::copy_fixture_file(soundless_transport_stream_b_roll(), workspace_.path("media"),
                                                     "soundless.mpg");
  // Every stream listed, the undescribable sound fails the listing.
  const auto all_streams = testing::run_blocking(cut_timeline_command("ffprobe", b_roll, true));
  ASSERT_TRUE(all_streams.exit.success()) << stderr_excerpt(all_streams.stderr_lines);
  const auto refused = cut_timeline_from_ffprobe(all_streams.stdout_bytes);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().single_line(), "ffprobe returned an unreadable audio sample rate");

  // Listed around a stretch (with the landing probe beside it), the picture's frames alone.
  const std::vector<ClipRange> around = {{0.6, 1.2}};
  const auto listed =
      engine_.run(probe_cut_timeline_around(engine_.context(), b_roll, around, ListedStreams::first_video));
  ASSERT_TRUE(listed.ok()) << listed.error().single_line();
  ASSERT_TRUE(listed->frames.has_value());
  EXPECT_FALSE(listed->audio.has_value());
  EXPECT_FALSE(listed->intervals.empty());

  const auto rendered = render("a-roll.mp4", "soundless.mpg", {{0.4, 1.6, 0.5}}, "soundless.mp4", 2);
  ASSERT_TRUE(rendered.ok()) << rendered.error().single_line();
  EXPECT_EQ(frame_hashes(artifact("soundless.mp4")).size(), 100u);
}

TEST_F(BrollWindowsTest, ManyWindowsFromAllOverALongBRollStayInBoundedMemory) {
  testing::copy_fixture_file(
      testing::cached_fixture({"broll_a_roll_1280x720_25fps_40s.mp4",
                               {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=40", "-f", "lavfi",
                                "-i", "sine=frequency=440:sample_rate=48000:duration=40", "-c:v", "libx264", "-preset",
                                "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"}}),
      workspace_.path("media"), "a-roll.mp4");
  testing::copy_fixture_file(long_b_roll(), workspace_.path("media"), "long.mp4");
  // 156 windows of a fifth of a second, their B-roll starts spread over nine minutes. A graph
  // that kept one 1280x720 picture with alpha per window until the render ends (2.3 MB each)
  // would hold 359 MB of them alone, past the bound below; one decode split among the windows
  // would hold far more.
  Json placements = Json::array();
  for (int k = 0; k < 156; ++k) placements.push_back({0.2 + 0.25 * k, 0.2 + 0.25 * k + 0.2, 10.0 + 3.5 * k});
  // The engine as a process of its own, so the system's account of it and of the children it
  // reaps holds this render's memory alone.
  testing::EngineSession engine(ZUVO_KADREL_PATH, workspace_.root(),
                                {"MARLET_DECODER=software", "MARLET_ENCODER=software"});
  engine.initialize();
  engine.send(testing::EngineSession::tool_call("many", "video_render_broll",
                                                {{"a_roll_path", "media/a-roll.mp4"},
                                                 {"b_roll_path", "media/long.mp4"},
                                                 {"placements", placements},
                                                 {"transition_frames", 2},
                                                 {"output_name", "many.mp4"}}));
  const std::string answer = engine.receive(std::chrono::seconds(170));
  ASSERT_FALSE(answer.empty()) << "no answer";
  const Json result = Json::parse(answer)["result"];
  ASSERT_EQ(result["isError"], false) << answer;
  EXPECT_NEAR(Json::parse(result["content"][0]["text"].get<std::string>())["output_duration_seconds"].get<double>(),
              40, 0.05);
  engine.close_input();
  ASSERT_EQ(engine.wait_for_exit(), 0);
  ASSERT_TRUE(engine.peak_resident_kilobytes());
  constexpr long kGenerousBoundKilobytes = 300 * 1024;
  EXPECT_LT(*engine.peak_resident_kilobytes(), kGenerousBoundKilobytes);
}

TEST_F(BrollWindowsTest, ARenderKilledByASignalSaysSo) {
  testing::copy_media_fixture(testing::Media::video_with_audio, workspace_.path("media"), "a-roll.mp4");
  testing::copy_composition_fixture(testing::CompositionMedia::red_clip_30fps, workspace_.path("media"), "red.mp4");
  const fs::path tools = scratch_.path("tools");
  const auto ffmpeg = testing::write_ffmpeg_standin(tools, {.run = testing::StandinProbe::stalls});
  const auto context = testing::with_ffmpeg(engine_.context(), ffmpeg, AccelerationMode::software,
                                            AccelerationMode::software, testing::kUnwaitedProbeBound);
  RenderBrollArgs args;
  args.a_roll_path = "media/a-roll.mp4";
  args.b_roll_path = "media/red.mp4";
  args.placements = {{0.5, 1.5, 1.0}};
  args.output_name = "killed.mp4";

  // Once the render's FFmpeg runs, it is killed as the system kills a process that takes too much memory.
  std::thread killer([&] {
    if (testing::eventually([&] { return testing::standin_calls(tools, "run") == 1; })) {
      ::kill(testing::standin_pids(tools, "run").front(), SIGKILL);
    }
  });
  const auto rendered = engine_.run(render_broll(context, std::move(args)));
  killer.join();
  ASSERT_FALSE(rendered.ok());
  EXPECT_EQ(rendered.error().single_line(), "FFmpeg B-roll render was killed by signal 9");
  EXPECT_TRUE(testing::artifact_names(engine_.context().artifacts_dir).empty());
}

}  // namespace
}  // namespace zuvo
