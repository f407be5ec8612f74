// The audition sample's context window, the FFmpeg command that cuts it, and samples cut
// side by side from near their windows.
#include "video/audio_review/audition_samples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "support/media_fixtures.h"
#include "support/stub_program.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "video/child_runs/timed_child.h"
#include "video/media/exact_seek.h"
#include "video/media/media_probe.h"

namespace zuvo {
namespace {

TEST(AuditionSamplesTest, ContextWindows) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double start, end, duration;
    double window_start, window_end;
  } cases[] = {
      {0, 0.2, 60, 0, 3},            // at the very start
      {59.5, 59.9, 60, 57, 60},      // near the end: the window keeps 3 s
      {10, 12, 60, 9.25, 12.75},     // a long candidate widens the window
      {5, 5.4, 10, 3.7, 6.7},        // centred
      {1, 1.5, 2, 0, 2},             // a source shorter than 3 s
      {1, 1.5, nan, 0, 3},           // an unknown duration is passed over (max(NaN - 3, 0) is 0)
  };
  for (const auto& c : cases) {
    const ClipRange window = audition_context_window({c.start, c.end, "e"}, c.duration);
    EXPECT_NEAR(window.start_seconds, c.window_start, 1e-12) << c.start << " " << c.end << " " << c.duration;
    EXPECT_NEAR(window.end_seconds, c.window_end, 1e-12) << c.start << " " << c.end << " " << c.duration;
  }
}

TEST(AuditionSamplesTest, CutCommandWritesPlainShortestTimes) {
  EXPECT_EQ(audition_sample_args("/w/a.mp4", {9.25, 12}, "/w/.marlet/artifacts/x.wav"),
            (std::vector<std::string>{"-nostdin", "-v", "error", "-i", "/w/a.mp4", "-vn", "-af",
                                      "atrim=start=9.25:end=12,asetpts=PTS-STARTPTS", "-c:a", "pcm_s24le", "-y",
                                      "/w/.marlet/artifacts/x.wav"}));
  EXPECT_EQ(audition_sample_args("a", {0.0000001, 3.1}, "o")[7], "atrim=start=0.0000001:end=3.1,asetpts=PTS-STARTPTS");
  // A seek before the input; the trim keeps the digits written after the point.
  EXPECT_EQ(audition_sample_args("/w/a.mp4", {1234.30000000000001, 1237.3}, "o", {1233}),
            (std::vector<std::string>{"-nostdin", "-v", "error", "-ss", "1233", "-i", "/w/a.mp4", "-vn", "-af",
                                      "atrim=start=1.3:end=4.3,asetpts=PTS-STARTPTS", "-c:a", "pcm_s24le", "-y", "o"}));
  EXPECT_EQ(review_event_id(12), "inhale-12");
}

// Eight seconds of pink noise in AAC, so a sample out of place changes the bytes. FFmpeg's
// encoder would code noise-like bands as noise ("-aac_pns"), which the decoder fills from a
// random generator running from wherever decoding began, so those bands differ after any
// seek; coded plainly, every sample can be compared.
const testing::FixtureRecipe kNoiseTake = {
    "audition_noise_take_plain.mp4",
    {"-f", "lavfi", "-i", "color=c=gray:s=64x48:r=10:d=8", "-f", "lavfi", "-i",
     "anoisesrc=color=pink:seed=11:amplitude=0.4:sample_rate=48000:duration=8", "-c:v", "libx264", "-preset",
     "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-aac_pns", "0", "-shortest"}};

// A workspace with an engine whose FFmpeg logs its arguments.
class AuditionSamplesMediaTest : public ::testing::Test {
 protected:
  testing::TempWorkspace workspace_;
  testing::TempWorkspace scratch_;
  testing::TestEngine engine_{workspace_.root()};
  const std::filesystem::path calls_ = scratch_.path("ffmpeg-args.log");
  const EngineContext context_ = [this] {
    auto context = engine_.context();
    context.tools.ffmpeg = testing::write_argument_logging_ffmpeg(scratch_.path("tools"), calls_);
    return context;
  }();
};

// Samples cut side by side, each reading the source from a whole second before its window,
// are byte for byte the samples a read from the start gives, and come back in order.
TEST_F(AuditionSamplesMediaTest, SamplesDeepIntoTheSourceAreTheBytesOfAReadFromItsStart) {
  const auto source =
      testing::copy_fixture_file(testing::cached_fixture(kNoiseTake), workspace_.path("media"), "take.mp4");
  const MediaInfo media = engine_.run(probe_media(context_, "media/take.mp4")).value();
  ASSERT_TRUE(seeks_exactly(media));

  const struct {
    Candidate candidate;
    std::string seek;
  } cases[] = {
      {{1.0, 1.3, "near the start: no seek"}, ""},
      {{3.4, 3.9, "a second in"}, "1"},
      {{6.2, 6.5, "deep"}, "3"},
  };
  std::vector<Candidate> candidates;
  for (const auto& c : cases) candidates.push_back(c.candidate);
  const auto cut = engine_.run(cut_audition_samples(
      context_, {source, media, "review.json"}, candidates));
  ASSERT_TRUE(cut.ok()) << cut.error().single_line();
  ASSERT_EQ(cut->size(), std::size(cases));
  const std::string args = testing::read_file(calls_);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Event& event = (*cut)[i];
    const std::string id = "inhale-" + std::to_string(i + 1);
    EXPECT_EQ(event.id, id);
    EXPECT_EQ(event.candidate.evidence, cases[i].candidate.evidence);
    EXPECT_EQ(event.sample_path, ".marlet/artifacts/review-" + id + ".wav");
    const ClipRange window = audition_context_window(cases[i].candidate, media.duration_seconds);
    EXPECT_EQ(event.sample_source_start_seconds, window.start_seconds);
    const std::string sample = testing::read_file(context_.artifacts_dir / ("review-" + id + ".wav"));
    if (!cases[i].seek.empty()) {
      EXPECT_NE(args.find("-ss\n" + cases[i].seek + "\n-i\n" + source.string() + "\n"), std::string::npos) << args;
    }

    platform::ChildCommand unseeked;
    unseeked.program = "ffmpeg";
    unseeked.args = audition_sample_args(source, window, scratch_.path("unseeked-" + id + ".wav"));
    const auto ran = testing::run_blocking(unseeked);
    ASSERT_TRUE(ran.exit.success()) << stderr_excerpt(ran.stderr_lines);
    const std::string expected = testing::read_file(scratch_.path("unseeked-" + id + ".wav"));
    EXPECT_GT(expected.size(), 3u * 48000 * 3) << "three seconds of 24-bit sound";
    EXPECT_TRUE(sample == expected) << id << ": " << sample.size() << " bytes against " << expected.size();
  }
}

// A sample deep into a Matroska copy of the take seeks as well; its samples, placed by
// millisecond timestamps, sit at most a millisecond from a read from the start.
TEST_F(AuditionSamplesMediaTest, ASampleDeepIntoMatroskaIsAReadFromItsStartWithinAMillisecond) {
  const testing::FixtureRecipe matroska = {"audition_noise_take_plain.mkv",
                                           {"-i", testing::cached_fixture(kNoiseTake).string(), "-c", "copy"}};
  const auto source =
      testing::copy_fixture_file(testing::cached_fixture(matroska), workspace_.path("media"), "take.mkv");
  const MediaInfo media = engine_.run(probe_media(context_, "media/take.mkv")).value();
  const Candidate candidate{6.2, 6.5, "deep"};
  const auto cut = engine_.run(cut_audition_samples(context_, {source, media, "review.json"}, {candidate}));
  ASSERT_TRUE(cut.ok()) << cut.error().single_line();
  EXPECT_NE(testing::read_file(calls_).find("-ss\n3\n-i\n" + source.string() + "\n"), std::string::npos);

  platform::ChildCommand unseeked;
  unseeked.program = "ffmpeg";
  unseeked.args = audition_sample_args(source, audition_context_window(candidate, media.duration_seconds),
                                       scratch_.path("unseeked.wav"));
  const auto ran = testing::run_blocking(unseeked);
  ASSERT_TRUE(ran.exit.success()) << stderr_excerpt(ran.stderr_lines);
  const std::vector<float> expected = testing::decoded_sound(scratch_.path("unseeked.wav"));
  const std::vector<float> actual = testing::decoded_sound(context_.artifacts_dir / "review-inhale-1.wav");
  ASSERT_GT(expected.size(), 2u * 48000);
  ASSERT_LE(std::max(actual.size(), expected.size()) - std::min(actual.size(), expected.size()), 48u);
  const auto aligned = testing::align_sound(expected, actual, 96, std::min(actual.size(), expected.size()) - 96, 48);
  EXPECT_EQ(aligned.largest_difference, 0.0) << "moved " << aligned.lag;
}

}  // namespace
}  // namespace zuvo
