// Cuts read their input from near what they keep: one input per group of nearby ranges,
// each seeking to a whole second before its group. The pictures and samples must be the
// very ones a read from the start gives. Real FFmpeg at both ends.
#include <gtest/gtest.h>

#include "support/ffmpeg_standin.h"
#include "support/media_fixtures.h"
#include "support/stub_program.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "video/acceleration/decode_choice.h"
#include "video/encoding/encoder_selection.h"
#include "video/engine_context.h"
#include "video/ffmpeg/filter_graph_args.h"
#include "video/keep_range/render_plan.h"
#include "video/keep_range/spliced_encode.h"
#include "video/keep_range_render.h"
#include "video/media_probe.h"
#include "video/timed_child.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

// 24 s with B-frames and open GOPs, a keyframe every 37 frames (1.48 s, so whole seconds
// rarely meet one), and pink noise coded plainly ("-aac_pns 0": bands coded as noise are
// filled from a generator that runs from wherever decoding began).
const testing::FixtureRecipe kOpenGopTake = {
    "seeked_cut_open_gop_take.mp4",
    {"-f", "lavfi", "-i", "testsrc2=size=128x96:rate=25:duration=24", "-f", "lavfi", "-i",
     "anoisesrc=color=pink:seed=5:amplitude=0.4:sample_rate=48000:duration=24", "-ac", "2", "-c:v", "libx264",
     "-preset", "superfast", "-bf", "2", "-g", "37", "-sc_threshold", "0", "-x264-params", "open-gop=1", "-pix_fmt",
     "yuv420p", "-c:a", "aac", "-aac_pns", "0", "-shortest"}};

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class SeekedCutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    take_ = testing::copy_fixture_file(testing::cached_fixture(kOpenGopTake), workspace_.path("media"), "take.mp4");
  }

  // The render as it is without seeking: the same plan for an input read from its start,
  // run the way the render runs it.
  fs::path render_unseeked(const KeepRangeRequest& request, const EncoderChoice& encoder, const std::string& name) {
    MediaInfo input = engine_.run(probe_media(engine_.context(), "media/take.mp4")).value();
    input.format_name = "read from its start";
    const auto listed = testing::run_blocking(cut_timeline_command("ffprobe", take_, true));
    const CutTimeline timeline = cut_timeline_from_ffprobe(listed.stdout_bytes).value();
    const KeepRangePlan plan = plan_keep_range_render(request, input, CutContainer::mp4, timeline).value();
    EXPECT_EQ(plan.video_reads, (std::vector<RangeRead>{{{}, 0, plan.video_reads.back().end}}));

    const fs::path output = scratch_.path(name);
    InputAcceleration cpu;
    cpu.backend = AccelerationBackend::cpu;
    platform::ChildCommand command;
    command.program = "ffmpeg";
    command.args = {"-hide_banner", "-nostdin", "-noautorotate"};
    const auto append = [&](const std::vector<std::string>& args) {
      command.args.insert(command.args.end(), args.begin(), args.end());
    };
    append(decoded_input_args(cpu, take_));
    append(spliced_audio_input_args(*plan.audio_layout));
    append(filter_and_map_args(plan, filter_graph_args(plan.filter_graph).value().args));
    append(encoder_arguments(encoder, 128, 96, request.quality));
    append(frame_timing_args(plan, encoder));
    append(audio_and_output_args(plan, output));
    AudioSplice splice{take_, *plan.audio_layout, plan.audio_pieces, plan.audio_fill_frames, plan.audio_reads};
    const auto ran = engine_.run(
        run_spliced_encode(engine_.context().performance, PerformanceStage::cut_render, command, std::move(splice)));
    EXPECT_TRUE(ran.ok() && ran->audio.ok() && ran->encoder.exit.success());
    return output;
  }

  testing::TempWorkspace workspace_;
  testing::TempWorkspace scratch_;
  testing::TestEngine engine_{workspace_.root()};
  fs::path take_;
};

TEST_F(SeekedCutTest, CutsReadFromNearTheirRangesKeepThePicturesAndSamplesOfAReadFromTheStart) {
  const fs::path calls = scratch_.path("ffmpeg-args.log");
  const fs::path logging = testing::write_argument_logging_ffmpeg(scratch_.path("tools"), calls);
  const auto context = testing::with_ffmpeg(engine_.context(), logging, AccelerationMode::software,
                                            AccelerationMode::software, kHardwareProbeTimeout);
  const struct {
    const char* name;
    const char* output;
    std::vector<ClipRange> ranges;
    AudioJoins joins;
    // Each seek, as the picture's input and the sound's decoder both take it.
    std::vector<std::string> seeks;
  } cases[] = {
      {"a range deep into the clip", "deep.mp4", {{15.3, 16.9}}, EdgeFades{5}, {"14"}},
      {"two far-apart ranges, each read on its own", "apart.mp4", {{3.1, 4.0}, {19.23, 20.5}}, Crossfades{{0.1}},
       {"2", "18"}},
      // Keyframes at 5.92 and 8.88: the first range starts a frame after one, the second
      // a frame before one, both inside one read from 4 s.
      {"ranges right after a keyframe and right before one", "keyframes.mp4", {{5.96, 6.6}, {8.84, 9.5}},
       EdgeFades{20}, {"4"}},
  };
  for (const auto& c : cases) {
    const std::string name = c.output;
    KeepRangeRequest request;
    request.input_path = "media/take.mp4";
    request.keep_ranges = c.ranges;
    request.joins = c.joins;
    request.output_name = name;
    fs::remove(calls);
    const auto rendered = engine_.run(render_keep_ranges(context, request));
    ASSERT_TRUE(rendered.ok()) << c.name << ": " << rendered.error().single_line();
    const std::string args = testing::read_file(calls);
    for (const auto& seek : c.seeks) {
      EXPECT_EQ(occurrences(args, "-ss\n" + seek + "\n"), 2u) << c.name << ": seek " << seek << "\n" << args;
    }
    EXPECT_EQ(occurrences(args, "-ss\n"), 2 * c.seeks.size()) << c.name;

    const std::string expected =
        testing::frame_checksums(render_unseeked(request, rendered->encoder, "unseeked-" + name));
    EXPECT_NE(expected.find("\n0,"), std::string::npos) << c.name << ": pictures";
    EXPECT_NE(expected.find("\n1,"), std::string::npos) << c.name << ": sound";
    EXPECT_EQ(testing::frame_checksums(context.artifacts_dir / name), expected) << c.name;
  }
}

// An hour's listing is far longer than one read of the pipe: read as it streams, a line
// split between reads is read whole.
TEST_F(SeekedCutTest, TheFrameListingReadAsItStreamsIsTheWholeAnswersTimeline) {
  const auto listed = testing::run_blocking(cut_timeline_command("ffprobe", take_, true));
  ASSERT_GT(listed.stdout_bytes.size(), 2u * 65536) << "more than one read of the pipe";
  const CutTimeline whole = cut_timeline_from_ffprobe(listed.stdout_bytes).value();
  const auto streamed = engine_.run(probe_cut_timeline(engine_.context(), take_, true));
  ASSERT_TRUE(streamed.ok()) << streamed.error().single_line();
  ASSERT_TRUE(streamed->frames && whole.frames);
  EXPECT_EQ(streamed->frames->frame_starts_seconds, whole.frames->frame_starts_seconds);
  EXPECT_EQ(streamed->frames->frame_starts_seconds.size(), 600u);
  EXPECT_EQ(streamed->frames->end_seconds, whole.frames->end_seconds);
  EXPECT_EQ(streamed->audio_end_seconds, whole.audio_end_seconds);
}

}  // namespace
}  // namespace zuvo
