#include "video/encoding/encoder_selection.h"

#include <gtest/gtest.h>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <limits>

#include "support/child_processes.h"
#include "support/ffmpeg_standin.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"

namespace zuvo {
namespace {

using namespace asio::experimental::awaitable_operators;
using namespace std::chrono_literals;
using testing::StandinProbe;

// The rate is width x height x 6 for standard and x 3 for draft, held between 1,000,000 and
// 100,000,000. 320x240 draft gives 230,400 and is raised to the floor; 7680x4320 standard gives
// 199,065,600 and is cut to the ceiling. The last row guards against wrapping: 2^32 x 2^31 x 6 is
// 3 x 2^64, which is 0 in 64 bits, so a plain product would land on the floor.
TEST(EncoderArgumentsTest, BitRateScalesWithThePictureWithinItsBounds) {
  const struct {
    std::uint64_t width, height;
    RenderQuality quality;
    std::uint64_t bits;
  } cases[] = {
      {1920, 1080, RenderQuality::standard, 1920ull * 1080 * 6},
      {1280, 720, RenderQuality::draft, 1280ull * 720 * 3},
      {320, 240, RenderQuality::draft, 1'000'000},
      {7680, 4320, RenderQuality::standard, 100'000'000},
      {std::numeric_limits<std::uint64_t>::max(), 2, RenderQuality::draft, 100'000'000},
      {1ull << 32, 1ull << 31, RenderQuality::standard, 100'000'000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hardware_bit_rate(c.width, c.height, c.quality), c.bits) << c.width << "x" << c.height;
  }
}

// Only the hardware encoder gets a bit rate, here 1920 x 1080 x 6 = 12441600; libx264 is steered
// by preset and CRF, so the picture size leaves no trace in its arguments. `-allow_sw 0` keeps
// VideoToolbox from quietly encoding in software.
TEST(EncoderArgumentsTest, ArgumentsFollowTheDecisionAndQuality) {
  const EncoderChoice hardware{"h264_videotoolbox", true, std::nullopt};
  const EncoderChoice software{"libx264", false, "VideoToolbox encode probe failed: no"};
  EXPECT_EQ(encoder_arguments(hardware, 1920, 1080, RenderQuality::standard),
            (std::vector<std::string>{"-c:v", "h264_videotoolbox", "-allow_sw", "0", "-pix_fmt", "yuv420p", "-b:v",
                                      "12441600"}));
  EXPECT_EQ(encoder_arguments(software, 1920, 1080, RenderQuality::draft),
            (std::vector<std::string>{"-c:v", "libx264", "-preset", "ultrafast", "-crf", "28", "-pix_fmt", "yuv420p"}));
  EXPECT_EQ(encoder_arguments(software, 1920, 1080, RenderQuality::standard),
            (std::vector<std::string>{"-c:v", "libx264", "-preset", "medium", "-crf", "20", "-pix_fmt", "yuv420p"}));
  EXPECT_EQ(encoder_line(software), "Zuvo encoder: libx264 (fallback: VideoToolbox encode probe failed: no)");
  EXPECT_EQ(encoder_line(hardware), "Zuvo encoder: h264_videotoolbox");
}

// The two forms order their keys differently: the report puts hardware_accelerated before
// fallback_reason, the value form sorts by bytes and swaps them. In the value form a choice
// without a reason still writes the key, as null.
TEST(EncoderArgumentsTest, ChoiceJsonInDeclarationAndByteOrder) {
  const EncoderChoice software{"libx264", false, "why"};
  EXPECT_EQ(to_compact_json(encoder_report_json(software)),
            R"({"codec":"libx264","hardware_accelerated":false,"fallback_reason":"why"})");
  EXPECT_EQ(to_compact_json(encoder_choice_to_value(EncoderChoice{"h264_videotoolbox", true, std::nullopt})),
            R"({"codec":"h264_videotoolbox","fallback_reason":null,"hardware_accelerated":true})");
}

// Two generated 128x128 frames go through the hardware encoder into the null muxer, so the probe
// needs no input file and writes none. Its encoder flags match those of a real hardware render,
// apart from the fixed bit rate.
TEST(EncoderArgumentsTest, ProbeCommandIsExact) {
  const auto command = encode_probe_command("/opt/ffmpeg");
  EXPECT_EQ(command.program, "/opt/ffmpeg");
  EXPECT_EQ(command.args,
            (std::vector<std::string>{"-hide_banner", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                      "color=size=128x128:rate=24", "-frames:v", "2", "-c:v", "h264_videotoolbox",
                                      "-allow_sw", "0", "-pix_fmt", "yuv420p", "-b:v", "1000000", "-f", "null",
                                      "-"}));
}

// `&&` runs the three decisions concurrently and resumes when all have ended, so they meet on the
// selector before a choice is stored. Copies of a selector share that state.
Task<std::vector<Result<EncoderChoice>>> decide_three_at_once(EncoderSelector selector) {
  // Tasks are made before the await: g++ 12 mishandles by-value arguments inside a co_await expression.
  auto first = decide_encoder(selector);
  auto second = decide_encoder(selector);
  auto third = decide_encoder(selector);
  auto [a, b, c] = co_await (std::move(first) && std::move(second) && std::move(third));
  co_return std::vector<Result<EncoderChoice>>{std::move(a), std::move(b), std::move(c)};
}

// The decision is abandoned once the stand-in runs its `probe`th encode probe; whether it
// ended first (false) or was cut off while the probe ran (true).
Task<bool> abandon_decision(EncoderSelector selector, std::filesystem::path tools, std::size_t probe) {
  auto deciding = decide_encoder(std::move(selector));
  auto started = testing::standin_reached(std::move(tools), "encode_probe", probe);
  auto first = co_await (std::move(deciding) || std::move(started));
  co_return first.index() == 1 && std::get<1>(first);
}

class EncoderDecisionTest : public ::testing::Test {
 protected:
  // A context whose FFmpeg is the stand-in, with a fresh selector in `mode`.
  EngineContext standin_context(StandinProbe encode, AccelerationMode mode,
                                std::chrono::milliseconds bound = kHardwareProbeTimeout) {
    testing::FfmpegStandin behaviour;
    behaviour.encode_probe = encode;
    const auto ffmpeg = testing::write_ffmpeg_standin(tools_, behaviour);
    return testing::with_ffmpeg(engine_.context(), ffmpeg, AccelerationMode::software, mode, bound);
  }
  std::size_t probes() const { return testing::standin_calls(tools_, "encode_probe"); }

  // Must stay the first member: tools_ and engine_ are initialised from it, and the engine is
  // destroyed before its directory.
  testing::TempWorkspace workspace_;
  std::filesystem::path tools_ = workspace_.path("tools");
  testing::TestEngine engine_{workspace_.root()};
};

TEST_F(EncoderDecisionTest, SoftwareModeNeverProbes) {
  const auto context = standin_context(StandinProbe::works, AccelerationMode::software);
  const auto choice = engine_.run(decide_encoder(context.encoder_selector));
  ASSERT_TRUE(choice.ok());
  EXPECT_EQ(choice->codec, "libx264");
  EXPECT_FALSE(choice->hardware_accelerated);
  EXPECT_EQ(choice->fallback_reason, std::nullopt);
  EXPECT_EQ(probes(), 0u);
}

TEST_F(EncoderDecisionTest, AutoOnThisMachinesFfmpegFallsBackOnceWithTheProbesReason) {
  EngineContext context = engine_.context();
  const auto first = engine_.run(decide_encoder(context.encoder_selector));
  ASSERT_TRUE(first.ok()) << first.error().single_line();
  EXPECT_EQ(first->codec, "libx264");
  ASSERT_TRUE(first->fallback_reason.has_value());
  EXPECT_TRUE(first->fallback_reason->starts_with("VideoToolbox encode probe failed: ")) << *first->fallback_reason;
  const auto again = engine_.run(decide_encoder(context.encoder_selector));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->fallback_reason, first->fallback_reason);
}

// One decision probes while the other two wait, then read the choice it stored.
TEST_F(EncoderDecisionTest, ConcurrentRendersShareOneProbe) {
  const auto context = standin_context(StandinProbe::works, AccelerationMode::automatic);
  const auto choices = engine_.run(decide_three_at_once(context.encoder_selector));
  for (const auto& choice : choices) {
    ASSERT_TRUE(choice.ok()) << choice.error().single_line();
    EXPECT_EQ(choice->codec, "h264_videotoolbox");
    EXPECT_TRUE(choice->hardware_accelerated);
  }
  EXPECT_EQ(probes(), 1u);
  // A stored decision is not probed again.
  ASSERT_TRUE(engine_.run(decide_encoder(context.encoder_selector)).ok());
  EXPECT_EQ(probes(), 1u);
}

// In automatic mode a failed probe is still a decision: the fallback and its reason are stored
// just as a success would be.
TEST_F(EncoderDecisionTest, AutoKeepsAFailedProbesReasonForEveryRender) {
  const auto context = standin_context(StandinProbe::fails, AccelerationMode::automatic);
  const auto choices = engine_.run(decide_three_at_once(context.encoder_selector));
  for (const auto& choice : choices) {
    ASSERT_TRUE(choice.ok());
    EXPECT_EQ(choice->fallback_reason,
              "VideoToolbox encode probe failed: stand-in: VideoToolbox is not available on this machine");
  }
  EXPECT_EQ(probes(), 1u);
}

// In hardware mode a failed probe is an error and nothing is stored, so each waiter finds no
// choice and probes for itself: three decisions, three probes. The error chain gives the advice
// first, then the cause.
TEST_F(EncoderDecisionTest, HardwareModeFailuresAreNotKeptSoEveryWaiterProbesAgain) {
  const auto context = standin_context(StandinProbe::fails, AccelerationMode::hardware);
  const auto choices = engine_.run(decide_three_at_once(context.encoder_selector));
  for (const auto& choice : choices) {
    ASSERT_FALSE(choice.ok());
    EXPECT_EQ(choice.error().chain(),
              (std::vector<std::string>{
                  "hardware encoder unavailable; use MARLET_ENCODER=software to opt out",
                  "VideoToolbox encode probe failed: stand-in: VideoToolbox is not available on this machine"}));
  }
  EXPECT_EQ(probes(), 3u);
}

TEST_F(EncoderDecisionTest, AHangingProbeIsKilledAtItsBound) {
  // The 300 ms bound shows up in the reason as 0.3 seconds. The 10 s limit below only tells a
  // killed probe from a hanging one, with room for a slow machine.
  const auto context = standin_context(StandinProbe::hangs, AccelerationMode::automatic, 300ms);
  const auto started = std::chrono::steady_clock::now();
  const auto choice = engine_.run(decide_encoder(context.encoder_selector));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  ASSERT_TRUE(choice.ok());
  EXPECT_EQ(choice->fallback_reason, "VideoToolbox probe timed out after 0.3 seconds");
  // The bound may end the stand-in before it logs itself: what proves the kill is that
  // nothing the probe started is left, killed and reaped.
  EXPECT_LE(probes(), 1u);
  EXPECT_EQ(testing::child_processes(), std::vector<int>{});
}

TEST_F(EncoderDecisionTest, AnAbandonedProbeIsKilledAndReturnsTheGate) {
  // In "auto" an abandoned probe read as a timeout would pin the software encoder for good.
  const auto automatic = standin_context(StandinProbe::hangs, AccelerationMode::automatic);
  EXPECT_TRUE(engine_.run(abandon_decision(automatic.encoder_selector, tools_, 1)));
  EXPECT_FALSE(automatic.encoder_selector.choice()->peek().has_value());

  const auto context = standin_context(StandinProbe::hangs, AccelerationMode::hardware);
  // Waits for probe 2 because the first half already logged one in this directory; waiting for 1
  // would be met at once and could cut the decision off before its probe ran.
  EXPECT_TRUE(engine_.run(abandon_decision(context.encoder_selector, tools_, 2)));
  const auto pids = testing::standin_pids(tools_, "encode_probe");
  ASSERT_EQ(pids.size(), 2u);
  for (const int pid : pids) EXPECT_TRUE(testing::process_is_gone(pid));
  EXPECT_FALSE(context.encoder_selector.choice()->peek().has_value());

  // The same selector decides on the next render, once the encoder works.
  testing::FfmpegStandin working;
  testing::write_ffmpeg_standin(tools_, working);
  const auto choice = engine_.run(decide_encoder(context.encoder_selector));
  ASSERT_TRUE(choice.ok()) << choice.error().single_line();
  EXPECT_EQ(choice->codec, "h264_videotoolbox");
  EXPECT_EQ(probes(), 3u);
}

TEST_F(EncoderDecisionTest, SelectEncoderAppendsArgumentsAndWritesTheLine) {
  const auto context = standin_context(StandinProbe::fails, AccelerationMode::automatic);
  platform::ChildCommand command;
  command.args = {"-i", "/in.mp4"};
  ::testing::internal::CaptureStderr();
  const auto selected =
      engine_.run(select_encoder(context.encoder_selector, command, 320, 240, RenderQuality::standard));
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(selected.ok());
  EXPECT_EQ(selected->command.args, (std::vector<std::string>{"-i", "/in.mp4", "-c:v", "libx264", "-preset",
                                                              "medium", "-crf", "20", "-pix_fmt", "yuv420p"}));
  EXPECT_EQ(err,
            "Zuvo encoder: libx264 (fallback: VideoToolbox encode probe failed: stand-in: VideoToolbox is not "
            "available on this machine)\n");

  // A refused render must not announce an encoder, so stderr stays empty and only the error comes
  // back.
  const auto hardware = standin_context(StandinProbe::fails, AccelerationMode::hardware);
  ::testing::internal::CaptureStderr();
  const auto refused =
      engine_.run(select_encoder(hardware.encoder_selector, command, 320, 240, RenderQuality::standard));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(refused.ok());
}

}  // namespace
}  // namespace zuvo
