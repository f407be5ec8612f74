// Cuts read their input from near what they keep: one input per group of nearby ranges,
// each seeking to a whole second before its group. The pictures and samples must be the
// very ones a read from the start gives. Real FFmpeg at both ends.
#include <gtest/gtest.h>

#include "support/ffmpeg_standin.h"
#include "support/marker_media.h"
#include "support/media_fixtures.h"
#include "support/stub_program.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "video/acceleration/decode_choice.h"
#include "video/child_runs/timed_child.h"
#include "video/encoding/encoder_selection.h"
#include "video/engine/engine_context.h"
#include "video/ffmpeg/filter_graph_args.h"
#include "video/keep_range/keep_range_render.h"
#include "video/keep_range/render_plan.h"
#include "video/keep_range/spliced_encode.h"
#include "video/media/media_probe.h"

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

// The take stream-copied into Matroska, as screen and game recorders write it, and from
// there back into MP4; and a WebM of VP9 pictures with Opus sound.
testing::FixtureRecipe copied_take(const std::string& file_name) {
  return {file_name, {"-i", testing::cached_fixture(kOpenGopTake).string(), "-c", "copy"}};
}
testing::FixtureRecipe copied_again(const std::string& file_name, const testing::FixtureRecipe& from) {
  return {file_name, {"-i", testing::cached_fixture(from).string(), "-c", "copy"}};
}
const testing::FixtureRecipe kMatroskaTake = copied_take("seeked_cut_open_gop_take.mkv");
const testing::FixtureRecipe kWebmTake = {
    "seeked_cut_vp9_opus_take.webm",
    {"-f", "lavfi", "-i", "testsrc2=size=128x96:rate=25:duration=24", "-f", "lavfi", "-i",
     "anoisesrc=color=pink:seed=5:amplitude=0.4:sample_rate=48000:duration=24", "-ac", "2", "-c:v", "libvpx-vp9",
     "-deadline", "realtime", "-cpu-used", "8", "-g", "37", "-c:a", "libopus", "-shortest"}};

// `folder`/ffprobe, the real one except that its landing probe (one packet after each seek,
// "%+#1") starts only once a listing has ended: the listing ends first, as it may on a busy
// machine. Each listing that ends and each landing probe that starts appends a line to
// `folder`/order.log.
fs::path write_ffprobe_landing_after_listing(const fs::path& folder) {
  const std::string ended = testing::shell_quoted((folder / "listing-ended").string());
  const std::string log = testing::shell_quoted((folder / "order.log").string());
  return testing::write_stub_program(
      folder / "ffprobe",
      "case \"$*\" in\n"
      "  *'%+#1'*)\n"
      "    waited=0\n"
      "    while [ ! -e " + ended + " ] && [ $waited -lt 6000 ]; do sleep 0.01; waited=$((waited + 1)); done\n"
      "    echo landing >> " + log + "\n"
      "    exec ffprobe \"$@\" ;;\n"
      "esac\n"
      "ffprobe \"$@\"\n"
      "status=$?\n"
      "echo listing >> " + log + "\n"
      ": > " + ended + "\n"
      "exit $status");
}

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
  fs::path render_unseeked(const KeepRangeRequest& request, const EncoderChoice& encoder, const std::string& name,
                           KeepRangePlan* planned = nullptr) {
    const fs::path file = workspace_.root() / request.input_path;
    MediaInfo input = engine_.run(probe_media(engine_.context(), request.input_path)).value();
    input.format_name = "read from its start";
    const auto listed = testing::run_blocking(cut_timeline_command("ffprobe", file, true));
    const CutTimeline timeline = cut_timeline_from_ffprobe(listed.stdout_bytes).value();
    const CutContainer container = cut_output_container(request.output_name).value();
    const KeepRangePlan plan = plan_keep_range_render(request, input, container, timeline).value();
    EXPECT_EQ(plan.video_reads, (std::vector<RangeRead>{{{}, 0, plan.video_reads.back().end}}));
    if (planned) *planned = plan;

    const fs::path output = scratch_.path(name);
    InputAcceleration cpu;
    cpu.backend = AccelerationBackend::cpu;
    platform::ChildCommand command;
    command.program = "ffmpeg";
    command.args = {"-hide_banner", "-nostdin", "-noautorotate"};
    const auto append = [&](const std::vector<std::string>& args) {
      command.args.insert(command.args.end(), args.begin(), args.end());
    };
    append(decoded_input_args(cpu, file));
    append(spliced_audio_input_args(*plan.audio_layout));
    append(filter_and_map_args(plan, filter_graph_args(plan.filter_graph).value().args));
    append(encoder_arguments(encoder, 128, 96, request.quality));
    append(frame_timing_args(plan, encoder));
    append(audio_and_output_args(plan, output));
    AudioSplice splice{file, *plan.audio_layout, plan.audio_pieces, plan.audio_fill_frames, plan.audio_reads};
    const auto ran = engine_.run(
        run_spliced_encode(engine_.context().performance, PerformanceStage::cut_render, command, std::move(splice)));
    EXPECT_TRUE(ran.ok() && ran->audio.ok() && ran->encoder.exit.success());
    return output;
  }

  // The engine, its FFmpeg logging its arguments into calls_.
  EngineContext logging_context() {
    const fs::path logging = testing::write_argument_logging_ffmpeg(scratch_.path("tools"), calls_);
    return testing::with_ffmpeg(engine_.context(), logging, AccelerationMode::software, AccelerationMode::software,
                                kHardwareProbeTimeout);
  }

  testing::TempWorkspace workspace_;
  testing::TempWorkspace scratch_;
  testing::TestEngine engine_{workspace_.root()};
  const fs::path calls_ = scratch_.path("ffmpeg-args.log");
  fs::path take_;
};

TEST_F(SeekedCutTest, CutsReadFromNearTheirRangesKeepThePicturesAndSamplesOfAReadFromTheStart) {
  const auto context = logging_context();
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
      // Listed around the ranges: from the first packet and from the last keyframe.
      {"ranges at the very start and to the input's end", "ends.mp4", {{0, 1.3}, {22.9, 24.0}}, EdgeFades{5},
       {"21"}},
  };
  for (const auto& c : cases) {
    const std::string name = c.output;
    KeepRangeRequest request;
    request.input_path = "media/take.mp4";
    request.keep_ranges = c.ranges;
    request.joins = c.joins;
    request.output_name = name;
    fs::remove(calls_);
    const auto rendered = engine_.run(render_keep_ranges(context, request));
    ASSERT_TRUE(rendered.ok()) << c.name << ": " << rendered.error().single_line();
    const std::string args = testing::read_file(calls_);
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

// Matroska and WebM seek as MP4 does: the same pictures, and sound placed by millisecond
// timestamps, so each read's samples may sit up to a millisecond from a read from the
// start (input_seek.h). The outputs are MOV, whose ALAC sound keeps every sample.
TEST_F(SeekedCutTest, CutsOfMatroskaAndWebmSeekWithThePicturesAndSoundOfAReadFromTheStart) {
  const auto context = logging_context();
  const struct {
    const char* name;
    testing::FixtureRecipe recipe;
  } inputs[] = {
      {"take.mkv", kMatroskaTake},
      {"take.webm", kWebmTake},
      {"copied.mp4", copied_again("seeked_cut_open_gop_take_from_mkv.mp4", kMatroskaTake)},
  };
  const struct {
    const char* name;
    std::vector<ClipRange> ranges;
    std::vector<std::string> seeks;
  } cases[] = {
      {"deep", {{15.3, 16.9}}, {"14"}},
      {"apart", {{3.1, 4.0}, {19.23, 20.5}}, {"2", "18"}},
  };
  for (const auto& input : inputs) {
    testing::copy_fixture_file(testing::cached_fixture(input.recipe), workspace_.path("media"), input.name);
    for (const auto& c : cases) {
      const std::string name = std::string(c.name) + "-" + input.name + ".mov";
      KeepRangeRequest request;
      request.input_path = std::string("media/") + input.name;
      request.keep_ranges = c.ranges;
      request.joins = EdgeFades{0};
      request.output_name = name;
      fs::remove(calls_);
      const auto rendered = engine_.run(render_keep_ranges(context, request));
      ASSERT_TRUE(rendered.ok()) << name << ": " << rendered.error().single_line();
      const std::string args = testing::read_file(calls_);
      for (const auto& seek : c.seeks) {
        EXPECT_EQ(occurrences(args, "-ss\n" + seek + "\n"), 2u) << name << ": seek " << seek << "\n" << args;
      }
      EXPECT_EQ(occurrences(args, "-ss\n"), 2 * c.seeks.size()) << name;

      KeepRangePlan plan;
      const fs::path unseeked = render_unseeked(request, rendered->encoder, "unseeked-" + name, &plan);
      const fs::path seeked = context.artifacts_dir / name;
      const std::string pictures = testing::picture_checksums(unseeked);
      EXPECT_GT(occurrences(pictures, "\n0,"), 30u) << name;
      EXPECT_EQ(testing::picture_checksums(seeked), pictures) << name;

      // Each range's samples, a millisecond in from its edges, are the unseeked render's
      // moved by at most a millisecond.
      const std::vector<float> expected = testing::decoded_sound(unseeked);
      const std::vector<float> actual = testing::decoded_sound(seeked);
      ASSERT_EQ(actual.size(), expected.size()) << name;
      const long millisecond = plan.audio_layout->sample_rate / 1000;
      std::size_t at = 0;
      for (const auto& piece : plan.audio_pieces) {
        const auto length = static_cast<std::size_t>(piece.length);
        const auto aligned = testing::align_sound(expected, actual, at + 2 * millisecond,
                                                  at + length - 2 * millisecond, millisecond);
        EXPECT_EQ(aligned.largest_difference, 0.0) << name << " from sample " << at << ", moved " << aligned.lag;
        at += length;
      }
    }
  }
}

// The listing around the ranges, beside the input probe, holds every frame the plan looks
// at: the plan made from it is the plan made from the whole listing, for B-frames with open
// GOPs, edit lists, a variable rate and sound that outlasts the picture, ranges off the
// frame grid, at the start and at the end.
TEST_F(SeekedCutTest, AListingAroundTheRangesPlansTheCutAsTheWholeListingDoes) {
  const struct {
    const char* name;
    fs::path file;
    const char* extension;
    // Whether the ranges leave parts of the input unlisted.
    bool holes;
    std::vector<std::vector<ClipRange>> range_sets;
  } inputs[] = {
      {"open-gop", take_, ".mp4", true,
       {{{15.3, 16.9}}, {{3.1, 4.0}, {19.23, 20.5}}, {{0, 1.3}, {22.9, 24.0}}, {{23.99, 24.5}}}},
      // Matroska lists no decode times for reordered pictures.
      {"open-gop-matroska", testing::cached_fixture(kMatroskaTake), ".mkv", true,
       {{{15.3, 16.9}}, {{3.1, 4.0}, {19.23, 20.5}}, {{0, 1.3}, {22.9, 24.0}}}},
      {"vp9-webm", testing::cached_fixture(kWebmTake), ".webm", true, {{{15.3, 16.9}}, {{3.1, 4.0}, {19.23, 20.5}}}},
      {"edit-list", testing::marker_media_fixture(testing::MarkerShape::edit_list_priming), ".mp4", false,
       {{{0.51, 2.2}, {5.3, 7}}}},
      {"variable-rate", testing::marker_media_fixture(testing::MarkerShape::variable_rate), ".mp4", false,
       {{{1.005, 3.3}, {6.1, 7}}}},
      {"sound-past-picture", testing::marker_media_fixture(testing::MarkerShape::audio_outlasts_picture), ".mp4",
       false, {{{6.5, 8.5}}, {{7.2, 8.4}}}},
  };
  for (const auto& input : inputs) {
    const std::string relative = std::string("shapes/") + input.name + input.extension;
    const fs::path file = testing::copy_fixture_file(input.file, workspace_.root(), relative);
    const MediaInfo media = engine_.run(probe_media(engine_.context(), relative)).value();
    const CutTimeline whole = engine_.run(probe_cut_timeline(engine_.context(), file, true)).value();
    for (const auto& ranges : input.range_sets) {
      const std::string name = std::string(input.name) + " from " + std::to_string(ranges.front().start_seconds);
      const auto around = engine_.run(probe_cut_timeline_around(engine_.context(), file, ranges));
      ASSERT_TRUE(around.ok()) << name << ": " << around.error().single_line();
      ASSERT_TRUE(around->frames && around->frames->listed_spans) << name;
      EXPECT_TRUE(frame_grid_decides(ranges, *around->frames, 1.0 / 30)) << name;
      if (input.holes) {
        EXPECT_LT(around->frames->frame_starts_seconds.size(), whole.frames->frame_starts_seconds.size()) << name;
      }
      EXPECT_EQ(around->audio_end_seconds, whole.audio_end_seconds) << name;
      EXPECT_EQ(around->frames->end_seconds, whole.frames->end_seconds) << name;

      KeepRangeRequest request;
      request.keep_ranges = ranges;
      request.output_name = "out.mp4";
      const auto by_intervals = plan_keep_range_render(request, media, CutContainer::mp4, *around);
      const auto by_whole = plan_keep_range_render(request, media, CutContainer::mp4, whole);
      ASSERT_EQ(by_intervals.ok(), by_whole.ok()) << name;
      if (!by_whole.ok()) {
        EXPECT_EQ(by_intervals.error().single_line(), by_whole.error().single_line()) << name;
        continue;
      }
      EXPECT_EQ(by_intervals->filter_graph, by_whole->filter_graph) << name;
      ASSERT_EQ(by_intervals->cut_ranges.size(), by_whole->cut_ranges.size()) << name;
      for (std::size_t i = 0; i < by_whole->cut_ranges.size(); ++i) {
        EXPECT_EQ(by_intervals->cut_ranges[i].start_seconds, by_whole->cut_ranges[i].start_seconds) << name;
        EXPECT_EQ(by_intervals->cut_ranges[i].end_seconds, by_whole->cut_ranges[i].end_seconds) << name;
      }
      ASSERT_EQ(by_intervals->audio_pieces.size(), by_whole->audio_pieces.size()) << name;
      for (std::size_t i = 0; i < by_whole->audio_pieces.size(); ++i) {
        EXPECT_EQ(by_intervals->audio_pieces[i].source_start, by_whole->audio_pieces[i].source_start) << name;
        EXPECT_EQ(by_intervals->audio_pieces[i].length, by_whole->audio_pieces[i].length) << name;
      }
      EXPECT_EQ(by_intervals->audio_fill_frames, by_whole->audio_fill_frames) << name;
      EXPECT_EQ(by_intervals->video_reads, by_whole->video_reads) << name;
    }
  }
}

// A screen recording may hold one keyframe in all: every interval's seek lands on it, and
// listing each from there would read the file once per interval. The intervals are then
// joined, so the listing holds no more packets than the whole listing, and plans the same,
// whether the landing probe ends first or the listing does.
TEST_F(SeekedCutTest, AListingAroundRangesNeverHoldsMoreThanTheWholeListing) {
  const testing::FixtureRecipe one_keyframe = {
      "seeked_cut_one_keyframe_take.mp4",
      {"-f", "lavfi", "-i", "testsrc2=size=128x96:rate=25:duration=40", "-f", "lavfi", "-i",
       "anoisesrc=color=pink:seed=5:amplitude=0.4:sample_rate=48000:duration=40", "-ac", "2", "-c:v", "libx264",
       "-preset", "superfast", "-x264-params", "keyint=1000:min-keyint=1000:scenecut=0", "-pix_fmt", "yuv420p",
       "-c:a", "aac", "-shortest"}};
  const fs::path file =
      testing::copy_fixture_file(testing::cached_fixture(one_keyframe), workspace_.path("media"), "screen.mp4");
  const MediaInfo media = engine_.run(probe_media(engine_.context(), "media/screen.mp4")).value();
  const CutTimeline whole = engine_.run(probe_cut_timeline(engine_.context(), file, true)).value();
  const std::vector<ClipRange> ranges = {{5, 6}, {20, 21}, {35, 36}};
  ASSERT_EQ(listing_intervals(ranges)->size(), 4u);
  const fs::path held = scratch_.path("landing-after-listing");
  EngineContext listing_first = engine_.context();
  listing_first.tools.ffprobe = write_ffprobe_landing_after_listing(held);
  const struct {
    const char* name;
    const EngineContext& context;
  } orders[] = {{"as scheduled", engine_.context()}, {"listing ends first", listing_first}};
  for (const auto& order : orders) {
    const auto around = engine_.run(probe_cut_timeline_around(order.context, file, ranges));
    ASSERT_TRUE(around.ok()) << order.name << ": " << around.error().single_line();
    EXPECT_EQ(around->intervals, (std::vector<ListingInterval>{{kBeforeAnyStartSeconds, std::nullopt}})) << order.name;
    EXPECT_LE(around->listed_packets, whole.listed_packets) << order.name;
    ASSERT_TRUE(around->frames) << order.name;
    EXPECT_TRUE(frame_grid_decides(ranges, *around->frames, 1.0 / 30)) << order.name;
    KeepRangeRequest request;
    request.keep_ranges = ranges;
    request.output_name = "out.mp4";
    EXPECT_EQ(plan_keep_range_render(request, media, CutContainer::mp4, *around)->filter_graph,
              plan_keep_range_render(request, media, CutContainer::mp4, whole)->filter_graph)
        << order.name;
  }
  EXPECT_TRUE(testing::read_file(held / "order.log").starts_with("listing\nlanding\n"))
      << "the landing probe waited for the listing";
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
