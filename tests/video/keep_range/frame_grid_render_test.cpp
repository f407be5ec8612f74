// Cuts that keep whole frames, checked frame by frame and sample by sample on a clip whose
// every frame shows its own number as its brightness and whose audio is a clock: each
// sample tells its source time. Real FFmpeg at both ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "support/media_fixtures.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "video/keep_range/keep_range_render.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kClockRate = 48000;

// 2 s at 30 fps, 64x48; frame n is a flat grey of 4n, its audio a ramp that repeats every
// quarter second in 16-bit PCM (one step of about 2.5 units a sample).
fs::path frame_clock_clip() {
  return testing::cached_fixture(
      {"frame_clock.mov",
       {"-f", "lavfi", "-i", "nullsrc=size=64x48:rate=30:duration=2,geq=lum='mod(N*4,256)':cb=128:cr=128", "-f",
        "lavfi", "-i", "aevalsrc='mod(t,0.25)*3.6-0.45':s=48000:d=2", "-c:v", "libx264", "-preset", "ultrafast",
        "-qp", "0", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-shortest"}});
}

std::string decoded(const fs::path& file, std::vector<std::string> output_args) {
  platform::ChildCommand command;
  command.program = "ffmpeg";
  command.args = {"-hide_banner", "-nostdin", "-v", "error", "-i", file.string()};
  command.args.insert(command.args.end(), output_args.begin(), output_args.end());
  command.args.push_back("-");
  const auto ran = testing::run_blocking(command);
  EXPECT_TRUE(ran.exit.success()) << ran.stderr_lines.kept_text();
  return ran.stdout_bytes;
}

// Which source frame each output frame is, read from the luma of its middle pixel as
// stored (no range conversion on the way).
std::vector<int> frame_numbers(const fs::path& file) {
  const std::string frames =
      decoded(file, {"-map", "0:v:0", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-vsync", "passthrough"});
  constexpr std::size_t kFrameBytes = 64 * 48 * 3 / 2;
  std::vector<int> out;
  for (std::size_t at = 0; at + kFrameBytes <= frames.size(); at += kFrameBytes) {
    out.push_back(static_cast<int>(std::lround(static_cast<unsigned char>(frames[at + 24 * 64 + 32]) / 4.0)));
  }
  return out;
}

std::vector<std::int16_t> audio_samples(const fs::path& file) {
  const std::string bytes = decoded(file, {"-map", "0:a:0", "-f", "s16le", "-c:a", "pcm_s16le"});
  std::vector<std::int16_t> out(bytes.size() / 2);
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

std::vector<int> frames_from(std::initializer_list<std::pair<int, int>> spans) {
  std::vector<int> out;
  for (const auto& [first, end] : spans) {
    for (int n = first; n < end; ++n) out.push_back(n);
  }
  return out;
}

class FrameGridRenderTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::copy_fixture_file(frame_clock_clip(), workspace_.root(), "clock.mov"); }

  Result<KeepRangeRender> render(std::vector<ClipRange> ranges, AudioJoins joins, std::string output_name) {
    KeepRangeRequest request;
    request.input_path = "clock.mov";
    request.keep_ranges = std::move(ranges);
    request.joins = std::move(joins);
    request.output_name = std::move(output_name);
    return engine_.run(render_keep_ranges(engine_.context(), std::move(request)));
  }

  fs::path artifact(const std::string& name) const { return engine_.context().artifacts_dir / name; }

  testing::TempWorkspace workspace_;
  testing::TestEngine engine_{workspace_.root()};
};

// Each piece's audio is the source's own samples from the start of its first kept frame,
// exactly as long as its frames last: no sample added or lost at a join.
TEST_F(FrameGridRenderTest, EveryPieceKeepsItsFramesAndTheAudioOfExactlyTheirTime) {
  const std::vector<ClipRange> asked = {
      {0.101, 0.301},  // 1 ms past frames 3 and 9: frames 4 to 9
      {0.51, 0.52},    // between frames 15 and 16: nothing
      {0.6, 0.9},      // on frame boundaries: 18 to 26
      {0.9, 1.2},      // touching it: 27 to 35
      {1.7, 2.005},    // to the end: 51 to 59
  };
  const auto result = render(asked, EdgeFades{0}, "cut.mov");
  ASSERT_TRUE(result.ok()) << result.error().single_line();

  const std::vector<std::pair<double, double>> grid = {{4, 10}, {18, 27}, {27, 36}, {51, 60}};
  ASSERT_EQ(result->kept_ranges.size(), grid.size());
  double kept = 0;
  for (std::size_t i = 0; i < grid.size(); ++i) {
    EXPECT_DOUBLE_EQ(result->kept_ranges[i].start_seconds, grid[i].first / 30) << i;
    EXPECT_DOUBLE_EQ(result->kept_ranges[i].end_seconds, grid[i].second / 30) << i;
    kept += (grid[i].second - grid[i].first) / 30;
  }
  EXPECT_NEAR(result->removed_seconds, 2 - kept, 1e-9);
  EXPECT_EQ(result->applied_audio_fade_seconds, (std::vector<double>{0, 0, 0, 0}));
  EXPECT_NEAR(result->output_duration_seconds, 1.1, 1.0 / 30);

  EXPECT_EQ(frame_numbers(artifact("cut.mov")), frames_from({{4, 10}, {18, 36}, {51, 60}}));

  const auto source = audio_samples(workspace_.path("clock.mov"));
  const auto output = audio_samples(artifact("cut.mov"));
  ASSERT_EQ(source.size(), 2u * kClockRate);
  ASSERT_EQ(output.size(), 52800u);  // 1.1 s: the frames' time, to the sample
  const struct {
    std::size_t source_start, output_start, length;
  } pieces[] = {{6400, 0, 9600}, {28800, 9600, 14400}, {43200, 24000, 14400}, {81600, 38400, 14400}};
  for (const auto& piece : pieces) {
    EXPECT_TRUE(std::equal(output.begin() + piece.output_start, output.begin() + piece.output_start + piece.length,
                           source.begin() + piece.source_start))
        << "piece from sample " << piece.source_start;
  }
}

TEST_F(FrameGridRenderTest, CrossfadedJoinsFollowTheFramesToo) {
  const auto result = render({{0.101, 0.301}, {0.6, 0.9}, {1.7, 2.005}}, Crossfades{{0.05, 0.05}}, "joined.mp4");
  ASSERT_TRUE(result.ok()) << result.error().single_line();
  ASSERT_EQ(result->kept_ranges.size(), 3u);
  EXPECT_DOUBLE_EQ(result->kept_ranges[0].start_seconds, 4.0 / 30);
  EXPECT_DOUBLE_EQ(result->kept_ranges[2].end_seconds, 2.0);
  EXPECT_EQ(result->audio_fade_ms, std::nullopt);
  EXPECT_EQ(result->applied_audio_fade_seconds, (std::vector<double>{0.05, 0.05}));
  EXPECT_EQ(frame_numbers(artifact("joined.mp4")), frames_from({{4, 10}, {18, 27}, {51, 60}}));
  // The audio lasts the 0.8 s of frames, to within the one AAC frame the encoder pads.
  EXPECT_NEAR(static_cast<double>(audio_samples(artifact("joined.mp4")).size()) / kClockRate, 0.8, 1024.0 / kClockRate);
}

}  // namespace
}  // namespace zuvo
