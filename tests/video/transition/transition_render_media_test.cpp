// Transition renders on real media made with FFmpeg.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "support/artifact_listing.h"
#include "support/composition_fixtures.h"
#include "support/ffmpeg_standin.h"
#include "support/gray_frames.h"
#include "support/lineage_records.h"
#include "support/media_fixtures.h"
#include "support/numbered_pictures.h"
#include "support/stub_program.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "support/tool_call.h"
#include "video/acceleration/decode_choice.h"
#include "video/child_runs/timed_child.h"
#include "video/encoding/encoder_selection.h"
#include "video/ffmpeg/ffmpeg_numbers.h"
#include "video/ffmpeg/filter_graph_args.h"
#include "video/media/cut_timeline.h"
#include "video/media/media_probe.h"
#include "video/sound_lineage/audio_lineage.h"
#include "video/tools/video_render_transition.h"
#include "video/transition/transition_filter_graph.h"
#include "video/transition/transition_render.h"
#include "video/workspace/file_stamp.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

// A rendered duration lands on whole 25 fps frames and 1024-sample AAC packets at 48 kHz, and a
// correct render may end up to two frames from the nominal length (0.08 s was reached); one
// more frame and an AAC packet of margin keep the check far from what the encoders can produce
// while still telling a transition (0.32 s shorter) from a hard cut.
constexpr double kDurationSlack = 3.0 / 25 + 1024.0 / 48000;

class TransitionRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::copy_media_fixture(testing::Media::video_with_audio, workspace_.path("media"), "first.mp4");
    testing::copy_composition_fixture(testing::CompositionMedia::red_clip_30fps, workspace_.path("media"), "red.mp4");
  }
  static RenderTransitionArgs args(TransitionKind kind, const std::string& output) {
    RenderTransitionArgs out;
    out.first_input_path = "media/first.mp4";
    out.first_range = {0.2, 0.8};
    out.second_input_path = "media/red.mp4";
    out.second_range = {0.5, 1.1};
    out.transition = kind;
    out.output_name = output;
    return out;
  }
  Result<TransitionRender> render(RenderTransitionArgs request) {
    return engine_.run(render_transition(engine_.context(), std::move(request)));
  }
  fs::path artifact(const std::string& name) const { return engine_.context().artifacts_dir / name; }

  // The render as it was before seeking: both ranges of the 8 s, 320x240, 25 fps `take` read
  // from its start, the trims at its own times, each clip starting on the frame it keeps first.
  fs::path render_unseeked(const fs::path& take, TransitionKind kind, const ClipRange& first_range,
                           const ClipRange& second_range, const EncoderChoice& encoder, const std::string& name) {
    const double frames_per_second = 25;
    const double transition_seconds = 8 / frames_per_second;
    const auto listed = engine_.run(probe_cut_timeline(engine_.context(), take, true));
    EXPECT_TRUE(listed.ok() && listed->frames) << name;
    const FrameGrid take_frames = listed.ok() && listed->frames ? *listed->frames : FrameGrid{};
    const auto on_grid = [&](const ClipRange& range) {
      return range_picture_on_grid(range, take_frames, 1 / frames_per_second);
    };
    const TransitionClip first{first_range, 8, 0, on_grid(first_range)};
    const TransitionClip second{second_range, 8, 0, on_grid(second_range)};
    MediaInfo stated;
    stated.frame_rate = "25/1";
    const PicturePacing pacing = output_pacing(stated, transition_clip_use(kind), first_range.end_seconds - first_range.start_seconds).value();
    const std::string graph =
        transition_filter_graph(kind, {320, 240}, first, second, transition_seconds, pacing).value();
    InputAcceleration cpu;
    cpu.backend = AccelerationBackend::cpu;
    const fs::path unseeked = scratch_.path("unseeked-" + name);
    platform::ChildCommand command;
    command.program = "ffmpeg";
    command.args = {"-hide_banner", "-nostdin", "-noautorotate"};
    for (const auto& arg : decoded_input_args(cpu, take)) command.args.push_back(arg);
    command.args.push_back("-noautorotate");
    for (const auto& arg : decoded_input_args(cpu, take)) command.args.push_back(arg);
    const FilterGraphArgs graph_args = filter_graph_args(graph).value();
    command.args.insert(command.args.end(), graph_args.args.begin(), graph_args.args.end());
    command.args.insert(command.args.end(), {"-map", "[outv]", "-map", "[outa]"});
    for (const auto& arg : encoder_arguments(encoder, 320, 240, RenderQuality::draft)) command.args.push_back(arg);
    command.args.insert(command.args.end(), {"-c:a", "aac", "-b:a", "160k", "-movflags", "+faststart", "-shortest",
                                             "-y", unseeked.string()});
    const auto ran = testing::run_blocking(command);
    EXPECT_TRUE(ran.exit.success()) << stderr_excerpt(ran.stderr_lines);
    return unseeked;
  }

  testing::TempWorkspace scratch_;
  testing::TempWorkspace workspace_;
  testing::TestEngine engine_{workspace_.root()};
};

TEST_F(TransitionRenderTest, EachKindJoinsTheClipsAtTheFirstClipsSize) {
  // Clips of 0.6 s each, the fewest frames that still hold the transition and tell it from a
  // cut; 8 frames at 25 fps make a 0.32 s transition.
  const struct {
    TransitionKind kind;
    double duration;
  } cases[] = {{TransitionKind::hard_cut, 1.2},   {TransitionKind::audio_crossfade, 1.2},
               {TransitionKind::dissolve, 0.88},  {TransitionKind::dip_to_black, 0.88},
               {TransitionKind::wipe_left, 0.88}, {TransitionKind::slide_left, 0.88}};
  for (const auto& c : cases) {
    const std::string name = std::string(enum_word(c.kind)) + ".mp4";
    const auto rendered = render(args(c.kind, name));
    ASSERT_TRUE(rendered.ok()) << enum_word(c.kind) << ": " << rendered.error().single_line();
    EXPECT_EQ(rendered->output_path, ".marlet/artifacts/" + name);
    EXPECT_EQ(rendered->transition, c.kind);
    EXPECT_NEAR(rendered->output_duration_seconds, c.duration, kDurationSlack) << name;
    const bool cut = c.kind == TransitionKind::hard_cut;
    EXPECT_EQ(rendered->duration_frames.value, cut ? 0 : 8) << name;
    EXPECT_DOUBLE_EQ(rendered->transition_seconds, cut ? 0.0 : 0.32) << name;

    const auto output = engine_.run(probe_media(engine_.context(), ".marlet/artifacts/" + name)).value();
    EXPECT_EQ(output.width->value, 320u);
    EXPECT_EQ(output.height->value, 240u);
    EXPECT_EQ(output.frame_rate, "25/1");
    EXPECT_EQ(output.audio_codec, "aac");
    EXPECT_EQ(output.channels->value, 2u);
  }
  // The 16:9 red clip sits inside the 4:3 frame on black bars.
  const RgbaImage late = testing::decoded_picture(artifact("hard_cut.mp4"), 1.0, scratch_.root());
  EXPECT_TRUE(testing::is_strong_red(late.pixel(160, 120)));
  EXPECT_LT(late.pixel(160, 5).r, 40);
  EXPECT_LT(late.pixel(160, 234).r, 40);

  const Lineage lineage =
      testing::recorded_lineage(engine_.context().artifacts_dir, artifact("dissolve.mp4")).value();
  EXPECT_EQ(lineage.operation, LineageOperation::edit);
  EXPECT_EQ(lineage.lossy_generations.value, 1u);
  EXPECT_EQ(lineage.source_paths, (std::vector<std::string>{"media/first.mp4", "media/red.mp4"}));
}

TEST_F(TransitionRenderTest, TheSameFileMayBeBothInputs) {
  RenderTransitionArgs request = args(TransitionKind::audio_crossfade, "same.mp4");
  request.second_input_path = "media/first.mp4";
  request.first_range = {0.2, 0.9};
  request.second_range = {1.1, 1.8};
  request.duration_frames = U8(4);
  const auto rendered = render(request);
  ASSERT_TRUE(rendered.ok()) << rendered.error().single_line();
  EXPECT_NEAR(rendered->output_duration_seconds, 1.4, kDurationSlack);
  EXPECT_EQ(rendered->duration_frames.value, 4);
  ASSERT_EQ(rendered->acceleration.inputs.size(), 2u);
  EXPECT_EQ(rendered->acceleration.inputs[1].input_path, "media/first.mp4");
}

// Both inputs' FFprobe runs and decode probes start together; the decoders are still
// reported first input first, and a failed input probe ends both decode probes at once.
TEST_F(TransitionRenderTest, BothInputsAreProbedAtOnceAndReportedInOrder) {
  const fs::path verified_tools = scratch_.path("verified");
  const auto verified = testing::with_ffmpeg(engine_.context(), testing::write_ffmpeg_standin(verified_tools, {}),
                                             AccelerationMode::hardware, AccelerationMode::software,
                                             kHardwareProbeTimeout);
  ::testing::internal::CaptureStderr();
  const auto rendered = engine_.run(render_transition(verified, args(TransitionKind::hard_cut, "hw.mp4")));
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(rendered.ok()) << rendered.error().single_line();
  ASSERT_EQ(rendered->acceleration.inputs.size(), 2u);
  EXPECT_EQ(rendered->acceleration.inputs[0].input_path, "media/first.mp4");
  EXPECT_EQ(rendered->acceleration.inputs[1].input_path, "media/red.mp4");
  EXPECT_NE(said.find("Zuvo decoder: Videotoolbox\nZuvo decoder: Videotoolbox\n"), std::string::npos) << said;
  EXPECT_EQ(testing::standin_calls(verified_tools, "decode_probe"), 2u);

  workspace_.write("media/broken.mp4", "not a video");
  testing::FfmpegStandin hanging;
  hanging.decode_probe = testing::StandinProbe::hangs;
  const fs::path hanging_tools = scratch_.path("hanging");
  auto hangs = testing::with_ffmpeg(engine_.context(), testing::write_ffmpeg_standin(hanging_tools, hanging),
                                    AccelerationMode::automatic, AccelerationMode::software,
                                    testing::kUnwaitedProbeBound);
  // The input probes fail only once both decode probes run, which they can only do beside them.
  hangs.tools.ffprobe = testing::write_ffprobe_after_standin(scratch_.path("probe"), hanging_tools, "decode_probe", 2);
  RenderTransitionArgs broken = args(TransitionKind::hard_cut, "never.mp4");
  broken.second_input_path = "media/broken.mp4";
  const auto started = std::chrono::steady_clock::now();
  const auto refused = engine_.run(render_transition(hangs, broken));
  ASSERT_FALSE(refused.ok());
  EXPECT_LT(std::chrono::steady_clock::now() - started, testing::kUnwaitedProbeBound / 3);
  EXPECT_TRUE(refused.error().single_line().starts_with("ffprobe could not inspect media/broken.mp4: "))
      << refused.error().single_line();
  const auto pids = testing::standin_pids(hanging_tools, "decode_probe");
  EXPECT_EQ(pids.size(), 2u) << "both decode probes start beside the input probes";
  for (const int pid : pids) EXPECT_TRUE(testing::process_is_gone(pid));
  EXPECT_FALSE(fs::exists(artifact("never.mp4")));
}

TEST_F(TransitionRenderTest, RefusalsWriteNothing) {
  testing::copy_media_fixture(testing::Media::silent_video, workspace_.path("media"), "silent.mp4");
  RenderTransitionArgs no_spare_audio = args(TransitionKind::audio_crossfade, "x.mp4");
  no_spare_audio.first_range = {1.0, 2.0};
  RenderTransitionArgs second_from_zero = args(TransitionKind::audio_crossfade, "x.mp4");
  second_from_zero.second_range = {0, 1};
  RenderTransitionArgs long_cut = args(TransitionKind::hard_cut, "x.mp4");
  long_cut.duration_frames = U8(40);
  RenderTransitionArgs too_long = args(TransitionKind::dissolve, "x.mp4");
  too_long.second_range = {0.5, 0.8};
  RenderTransitionArgs outside = args(TransitionKind::dissolve, "x.mp4");
  outside.second_range = {2.5, 3.5};
  RenderTransitionArgs silent = args(TransitionKind::dissolve, "x.mp4");
  silent.second_input_path = "media/silent.mp4";
  const double red_duration = engine_.run(probe_media(engine_.context(), "media/red.mp4")).value().duration_seconds;
  const std::string spare_audio =
      "audio_crossfade needs at least half the transition duration as unused audio after the first range and "
      "before the second range";
  const struct {
    RenderTransitionArgs request;
    std::string message;
  } cases[] = {
      {no_spare_audio, spare_audio},
      {second_from_zero, spare_audio},
      {long_cut, "duration_frames must be between 2 and 30"},
      {too_long, "transition must be shorter than both retained clips"},
      {outside, "range 0 exceeds media duration " + shortest_decimal(red_duration)},
      {silent, "transition rendering requires video and audio streams in both inputs"},
  };
  for (const auto& c : cases) {
    const auto rendered = render(c.request);
    ASSERT_FALSE(rendered.ok());
    EXPECT_EQ(rendered.error().single_line(), c.message);
  }
  for (const auto& event : engine_.context().performance->snapshot().events) {
    EXPECT_NE(event.stage, PerformanceStage::transition_render);
  }
  EXPECT_TRUE(testing::artifact_names(engine_.context().artifacts_dir).empty());
}

TEST_F(TransitionRenderTest, AKnownLossyInputIsRefusedBeforeAnythingRenders) {
  testing::mark_lossy_delivery(engine_.context(), "media/red.mp4");
  const auto before = testing::artifact_names(engine_.context().artifacts_dir);
  const auto rendered = render(args(TransitionKind::dissolve, "x.mp4"));
  ASSERT_FALSE(rendered.ok());
  EXPECT_TRUE(rendered.error().single_line().starts_with(
      "audio fidelity guard: input media/red.mp4 is a known lossy Zuvo delivery (1 generation(s))"))
      << rendered.error().single_line();
  for (const auto& event : engine_.context().performance->snapshot().events) {
    EXPECT_NE(event.stage, PerformanceStage::transition_render);
  }
  EXPECT_EQ(testing::artifact_names(engine_.context().artifacts_dir), before);
}

// Eight seconds with B-frames, a keyframe every second and pink noise, so that a frame or a
// sample out of place changes what is decoded. The noise is coded plainly ("-aac_pns 0"):
// bands coded as noise are filled by the decoder's random generator, which runs from
// wherever decoding began.
const testing::FixtureRecipe kLongerTake = {
    "transition_longer_take_plain.mp4",
    {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=8", "-f", "lavfi", "-i",
     "anoisesrc=color=pink:seed=7:amplitude=0.4:sample_rate=48000:duration=8", "-ac", "2", "-c:v", "libx264",
     "-preset", "superfast", "-bf", "2", "-g", "25", "-pix_fmt", "yuv420p", "-c:a", "aac", "-aac_pns", "0",
     "-shortest"}};

// Ranges deep into the input are read from a whole second before them, and the result
// holds the very pictures and samples that reading both inputs from their start gives.
TEST_F(TransitionRenderTest, DeepRangesAreReadFromNearThemWithTheSamePicturesAndSound) {
  const fs::path take = testing::copy_fixture_file(testing::cached_fixture(kLongerTake), workspace_.path("media"),
                                                   "take.mp4");
  const fs::path calls = scratch_.path("ffmpeg-args.log");
  const fs::path logging = testing::write_argument_logging_ffmpeg(scratch_.path("tools"), calls);
  const auto context = testing::with_ffmpeg(engine_.context(), logging, AccelerationMode::software,
                                            AccelerationMode::software, kHardwareProbeTimeout);
  const struct {
    TransitionKind kind;
    ClipRange first, second;
    std::string first_seek, second_seek;
  } cases[] = {
      {TransitionKind::dissolve, {5.3, 6.1}, {6.45, 7.3}, "4", "5"},
      // The second sound starts half the transition early: the seek goes before that.
      {TransitionKind::audio_crossfade, {4.02, 4.9}, {3.16, 4.0}, "3", "2"},
  };
  for (const auto& c : cases) {
    const std::string name = std::string(enum_word(c.kind)) + "-deep.mp4";
    RenderTransitionArgs request;
    request.first_input_path = "media/take.mp4";
    request.first_range = c.first;
    request.second_input_path = "media/take.mp4";
    request.second_range = c.second;
    request.transition = c.kind;
    request.output_name = name;
    fs::remove(calls);
    const auto rendered = engine_.run(render_transition(context, request));
    ASSERT_TRUE(rendered.ok()) << rendered.error().single_line();
    const std::string args = testing::read_file(calls);
    const std::string input_args = "-loglevel\n+level+debug\n-nostats\n-hwaccel\nnone\n-i\n" + take.string() + "\n";
    EXPECT_NE(args.find("-noautorotate\n-ss\n" + c.first_seek + "\n" + input_args + "-noautorotate\n-ss\n" +
                        c.second_seek + "\n" + input_args),
              std::string::npos)
        << args;

    const fs::path unseeked = render_unseeked(take, c.kind, c.first, c.second, rendered->encoder, name);
    const std::string expected = testing::frame_checksums(unseeked);
    EXPECT_NE(expected.find("0,"), std::string::npos) << "pictures";
    EXPECT_NE(expected.find("1,"), std::string::npos) << "sound";
    EXPECT_EQ(testing::frame_checksums(artifact(name)), expected) << name;
  }
}

// A Matroska copy of the take seeks too: the same pictures, and the sound of each input at
// most a millisecond from where a read from the start puts it (input_seek.h), found where
// the two outputs' sound lines up best within ten milliseconds.
TEST_F(TransitionRenderTest, DeepRangesOfMatroskaAreReadFromNearThemWithTheSamePictures) {
  const testing::FixtureRecipe matroska = {"transition_longer_take_plain.mkv",
                                           {"-i", testing::cached_fixture(kLongerTake).string(), "-c", "copy"}};
  const fs::path take =
      testing::copy_fixture_file(testing::cached_fixture(matroska), workspace_.path("media"), "take.mkv");
  const fs::path calls = scratch_.path("ffmpeg-args.log");
  const fs::path logging = testing::write_argument_logging_ffmpeg(scratch_.path("tools"), calls);
  const auto context = testing::with_ffmpeg(engine_.context(), logging, AccelerationMode::software,
                                            AccelerationMode::software, kHardwareProbeTimeout);
  RenderTransitionArgs request;
  request.first_input_path = "media/take.mkv";
  request.first_range = {5.3, 6.1};
  request.second_input_path = "media/take.mkv";
  request.second_range = {6.45, 7.3};
  request.transition = TransitionKind::dissolve;
  request.output_name = "deep-matroska.mp4";
  const auto rendered = engine_.run(render_transition(context, request));
  ASSERT_TRUE(rendered.ok()) << rendered.error().single_line();
  const std::string args = testing::read_file(calls);
  EXPECT_NE(args.find("-noautorotate\n-ss\n4\n"), std::string::npos) << args;
  EXPECT_NE(args.find("-noautorotate\n-ss\n5\n"), std::string::npos) << args;

  const fs::path unseeked = render_unseeked(take, request.transition, request.first_range, request.second_range,
                                            rendered->encoder, request.output_name);
  EXPECT_EQ(testing::picture_checksums(artifact(request.output_name)), testing::picture_checksums(unseeked));
  const std::vector<float> expected = testing::decoded_sound(unseeked);
  const std::vector<float> actual = testing::decoded_sound(artifact(request.output_name));
  ASSERT_GT(expected.size(), 48000u);
  // Each input's stretch, clear of the crossfade between them (0.32 s from 0.48 s).
  for (const auto& [from, to] : {std::pair{2400, 21600}, std::pair{43200, 62400}}) {
    const auto aligned = testing::align_sound(expected, actual, from, to, 480);
    EXPECT_LE(std::abs(aligned.lag), 48) << "from sample " << from;
    EXPECT_GT(aligned.correlation, 0.99) << "from sample " << from;
  }
}

// An MPEG program stream as FFmpeg writes it by default: its timestamps start half a second
// in and its pictures are stored half a second ahead of its sound, and FFmpeg dates the end
// of each trimmed picture up to that far past the range. Every kind keeps the asked ranges on
// the clock cuts use: the first and last pictures of each clip are the source's at the
// range's edges, a hard cut has 2 x 75 pictures and a picture transition 8 fewer, and the
// sound lasts as long as the pictures.
const testing::FixtureRecipe kProgramStream = {
    "transition_program_stream.mpg",
    {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=10", "-f", "lavfi", "-i",
     "sine=frequency=440:sample_rate=48000:duration=10", "-c:v", "mpeg2video", "-c:a", "mp2"}};

// The source picture `picture` is closest to: its index.
std::size_t closest_source_picture(const testing::GrayFrames& source, const testing::GrayFrame& picture) {
  std::size_t best = 0;
  for (std::size_t k = 1; k < source.frames.size(); ++k) {
    if (testing::mean_difference(picture, source.frames[k]) < testing::mean_difference(picture, source.frames[best])) best = k;
  }
  return best;
}

TEST_F(TransitionRenderTest, AProgramStreamKeepsTheAskedRangesInEveryKind) {
  const fs::path take = testing::copy_fixture_file(testing::cached_fixture(kProgramStream), workspace_.path("media"),
                                                   "take.mpg");
  const auto source = testing::read_gray_frames(take);
  ASSERT_EQ(source.frames.size(), 250u);
  for (const TransitionKind kind : {TransitionKind::hard_cut, TransitionKind::audio_crossfade, TransitionKind::dissolve,
                                    TransitionKind::dip_to_black, TransitionKind::wipe_left,
                                    TransitionKind::slide_left}) {
    const std::string name = std::string(enum_word(kind)) + "-program-stream.mp4";
    SCOPED_TRACE(name);
    RenderTransitionArgs request = args(kind, name);
    request.first_input_path = "media/take.mpg";
    request.first_range = {1, 4};
    request.second_input_path = "media/take.mpg";
    request.second_range = {6, 9};
    const auto rendered = render(request);
    ASSERT_TRUE(rendered.ok()) << rendered.error().single_line();
    const auto output = testing::read_gray_frames(artifact(name));
    const std::size_t pictures = xfade_transition_name(kind) ? 142 : 150;
    ASSERT_EQ(output.frames.size(), pictures);
    // Pictures 25-99 and 150-224 of the source: 1 to 4 s and 6 to 9 s.
    EXPECT_EQ(closest_source_picture(source, output.frames.front()), 25u);
    EXPECT_EQ(closest_source_picture(source, output.frames.back()), 224u);
    if (!xfade_transition_name(kind)) {
      EXPECT_EQ(closest_source_picture(source, output.frames[74]), 99u);
      EXPECT_EQ(closest_source_picture(source, output.frames[75]), 150u);
    }
    const double sound_seconds = static_cast<double>(testing::decoded_sound(artifact(name)).size()) / 48000;
    EXPECT_NEAR(sound_seconds, static_cast<double>(pictures) / 25, 1024.0 / 48000);
  }
}

// A numbered source: its file and how its pictures are numbered.
struct NumberedSource {
  std::string name;
  std::string rate;
  double frames_per_second;
  int first_number;
};

// What a clip's picture may show `seconds` after its range's start: the source's picture on
// screen then, or, paced to another rate, the one due within half an output picture.
std::set<int> numbers_at(const NumberedSource& source, double range_start, double seconds, double output_picture) {
  const auto on_screen = [&](double at) {
    return source.first_number + static_cast<int>(std::floor(at * source.frames_per_second + 1e-6));
  };
  return {on_screen(range_start + seconds), on_screen(range_start + seconds + output_picture / 2 - 1e-6)};
}

// Picture transitions on the output's picture grid: each clip of 1 s, joined by an 8-picture
// transition, so the output holds 2 s less the transition in whole pictures; every picture
// before the transition is the first clip's at its time, the first after it the second clip's
// picture the transition's length into its range, and so to the end, where picture and sound
// end together.
TEST_F(TransitionRenderTest, PictureTransitionsKeepEveryPictureAtItsTime) {
  const NumberedSource at30{"numbered-30.mp4", "30", 30, 0};
  const NumberedSource other30{"numbered-30-other.mp4", "30", 30, 512};
  const NumberedSource ntsc{"numbered-ntsc.mov", "30000/1001", 30000.0 / 1001, 0};
  const NumberedSource at25{"numbered-25.mp4", "25", 25, 0};
  const NumberedSource matroska25{"numbered-25.mkv", "25", 25, 256};
  for (const NumberedSource& source : {at30, other30, ntsc, at25, matroska25}) {
    testing::copy_fixture_file(
        testing::cached_fixture(testing::numbered_clip(source.name, source.rate, source.first_number)),
        workspace_.path("media"), source.name);
  }
  const struct {
    NumberedSource first;
    double first_start;
    NumberedSource second;
    std::size_t pictures;
  } joins[] = {
      {at30, 1, other30, 52},
      // 29.97 fps: the range starts on a picture, 1.001 s.
      {ntsc, 1.001, other30, 52},
      {at25, 1, other30, 42},
      {at30, 1, matroska25, 52},
  };
  for (const auto& join : joins) {
    for (const TransitionKind kind : {TransitionKind::dissolve, TransitionKind::wipe_left}) {
      const std::string name = join.first.name + "-" + join.second.name + "-" + std::string(enum_word(kind)) + ".mp4";
      SCOPED_TRACE(name);
      RenderTransitionArgs request = args(kind, name);
      request.first_input_path = "media/" + join.first.name;
      request.first_range = {join.first_start, join.first_start + 1};
      request.second_input_path = "media/" + join.second.name;
      request.second_range = {0.6, 1.6};
      const auto rendered = render(request);
      ASSERT_TRUE(rendered.ok()) << rendered.error().single_line();
      const auto numbers = testing::picture_numbers(testing::read_gray_frames(artifact(name)));
      ASSERT_EQ(numbers.size(), join.pictures);
      const double picture = 1 / join.first.frames_per_second;
      // The first clip holds its second of pictures, the last 8 of them blended.
      const std::size_t first_clip = static_cast<std::size_t>(std::lround(join.first.frames_per_second));
      const std::size_t blend_start = first_clip - 8;
      const struct {
        std::size_t index;
        const NumberedSource& source;
        double range_start;
        double seconds;
      } shown[] = {
          {0, join.first, join.first_start, 0},
          {blend_start - 1, join.first, join.first_start, static_cast<double>(blend_start - 1) * picture},
          {first_clip, join.second, 0.6, 8 * picture},
          {join.pictures - 1, join.second, 0.6, static_cast<double>(join.pictures - 1 - blend_start) * picture},
      };
      for (const auto& at : shown) {
        ASSERT_TRUE(numbers[at.index].has_value()) << "picture " << at.index;
        const auto expected = numbers_at(at.source, at.range_start, at.seconds, picture);
        EXPECT_TRUE(expected.contains(*numbers[at.index]))
            << "picture " << at.index << " shows " << *numbers[at.index] << ", not " << *expected.begin();
      }
      const double sound_seconds = static_cast<double>(testing::decoded_sound(artifact(name)).size()) / 48000;
      EXPECT_NEAR(sound_seconds, static_cast<double>(join.pictures) * picture, picture / 2);
    }
  }
}

TEST_F(TransitionRenderTest, TheToolAnswersWithItsKeysInOrder) {
  const auto answer = testing::call_tool(
      engine_, video_render_transition_tool(),
      Json::parse(R"({"first_input_path":"media/first.mp4","first_range":[0.2,1.4],"second_input_path":"media/red.mp4",
                      "second_range":{"start_seconds":0.5,"end_seconds":1.7},"transition":"hard_cut",
                      "output_name":"tool.mp4"})"));
  ASSERT_FALSE(answer.is_error) << answer.text;
  std::vector<std::string> keys;
  const auto result = OrderedJson::parse(answer.text);
  for (const auto& [key, value] : result.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"acceleration", "encoder", "first_input_path", "second_input_path",
                                            "output_path", "transition", "duration_frames", "transition_seconds",
                                            "output_duration_seconds"}));
  EXPECT_EQ(result["transition"], "hard_cut");
  EXPECT_EQ(result["duration_frames"], 0);
}

}  // namespace
}  // namespace zuvo
