/*
 * Exercises the choice between hardware and software decoding for one input, from the exact probe
 * command to the arguments added to an FFmpeg call. A scripted FFmpeg plays the probe's outcomes:
 * working, giving no evidence, failing or hanging. The fixture runs the probe on the test engine
 * while capturing standard error, so a test can compare the returned record, the line printed and
 * the number of probes started. The mode decides what a failed probe means: automatic falls back
 * to the CPU, while hardware returns an error.
 */
#include "video/acceleration/decode_choice.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <gtest/gtest.h>

#include "support/child_processes.h"
#include "support/ffmpeg_standin.h"
#include "support/media_fixtures.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"

namespace zuvo {
namespace {

using namespace std::chrono_literals;
using testing::StandinProbe;

TEST(DecodeChoiceTest, ProbeCommandIsExact) {
  // The input path holds a space to show that it travels as a single argument, with no quoting
  // added.
  const auto command = decode_probe_command("/opt/ffmpeg", "/w/clips/a b.mov");
  EXPECT_EQ(command.program, "/opt/ffmpeg");
  EXPECT_EQ(command.args, (std::vector<std::string>{"-hide_banner", "-nostdin", "-loglevel", "+level+debug",
                                                    "-nostats", "-hwaccel", "videotoolbox", "-noautorotate", "-i",
                                                    "/w/clips/a b.mov", "-map", "0:v:0", "-frames:v", "1", "-an",
                                                    "-f", "null", "-"}));
}

TEST(DecodeChoiceTest, LinesAndInputArguments) {
  const InputAcceleration hardware{"clips/a.mp4", AccelerationBackend::videotoolbox, std::nullopt};
  const InputAcceleration fallback{"clips/a.mp4", AccelerationBackend::cpu, "hardware decode probe timed out"};
  EXPECT_EQ(decoder_line(hardware), "Zuvo decoder: Videotoolbox");
  EXPECT_EQ(decoder_line(fallback), "Zuvo decoder: Cpu (hardware decode probe timed out)");
  EXPECT_EQ(decoded_input_args(hardware, "/w/a.mp4"),
            (std::vector<std::string>{"-loglevel", "+level+debug", "-nostats", "-hwaccel", "videotoolbox", "-i",
                                      "/w/a.mp4"}));
  // Index 4 is the value after `-hwaccel`, so the software choice turns hardware decoding off
  // explicitly and does not just omit the option.
  EXPECT_EQ(decoded_input_args(fallback, "/w/a.mp4")[4], "none");
}

// True when the probe was abandoned once the stand-in in `tools` ran it (it was still running then).
Task<bool> abandon_probe(std::filesystem::path input, DecoderSettings settings, std::filesystem::path tools) {
  using namespace asio::experimental::awaitable_operators;
  // The path and settings are parameters taken by value, so the coroutine frame owns them until
  // they are moved into the probe.
  auto probing = probe_hardware_decode("clips/talk.mp4", std::move(input), std::move(settings));
  auto started = testing::standin_reached(std::move(tools), "decode_probe");
  auto first = co_await (std::move(probing) || std::move(started));
  co_return first.index() == 1 && std::get<1>(first);
}

class DecodeProbeTest : public ::testing::Test {
 protected:
  DecoderSettings standin(StandinProbe decode, AccelerationMode mode, std::chrono::milliseconds bound = 15s) {
    testing::FfmpegStandin behaviour;
    behaviour.decode_probe = decode;
    return DecoderSettings{testing::write_ffmpeg_standin(tools_, behaviour), mode, bound};
  }
  std::size_t probes() const { return testing::standin_calls(tools_, "decode_probe"); }

  // Runs the probe with standard error captured.
  std::pair<Result<InputAcceleration>, std::string> probe(DecoderSettings settings) {
    ::testing::internal::CaptureStderr();
    auto result = engine_.run(probe_hardware_decode("clips/talk.mp4", input_, std::move(settings)));
    return {std::move(result), ::testing::internal::GetCapturedStderr()};
  }

  // Declared first because the members below build their paths from it; being destroyed last, it
  // also outlives the engine.
  testing::TempWorkspace workspace_;
  std::filesystem::path tools_ = workspace_.path("tools");
  std::filesystem::path input_ =
      testing::copy_media_fixture(testing::Media::video_with_audio, workspace_.path("clips"), "talk.mp4");
  testing::TestEngine engine_{workspace_.root()};
};

TEST_F(DecodeProbeTest, SoftwareModeRunsNoProbe) {
  const auto [result, err] = probe(standin(StandinProbe::works, AccelerationMode::software));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->input_path, "clips/talk.mp4");
  EXPECT_EQ(result->backend, AccelerationBackend::cpu);
  EXPECT_EQ(result->fallback_reason, std::nullopt);
  EXPECT_EQ(err, "Zuvo decoder: Cpu\n");
  EXPECT_EQ(probes(), 0u);
}

TEST_F(DecodeProbeTest, AutoOnThisMachinesFfmpegFallsBackWithItsStderr) {
  const auto [result, err] = probe(decoder_settings(engine_.context()));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->backend, AccelerationBackend::cpu);
  ASSERT_TRUE(result->fallback_reason.has_value());
  EXPECT_TRUE(result->fallback_reason->starts_with("hardware decoding not verified for this input: "))
      << *result->fallback_reason;
  // The printed line must be the one derived from the returned record, which keeps the log and the
  // report in agreement.
  EXPECT_EQ(err, decoder_line(*result) + "\n");
}

TEST_F(DecodeProbeTest, AutoWithAHangingProbeFallsBackAtTheBoundAndKillsIt) {
  const auto [result, err] = probe(standin(StandinProbe::hangs, AccelerationMode::automatic, 300ms));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->fallback_reason, "hardware decode probe timed out");
  EXPECT_EQ(err, "Zuvo decoder: Cpu (hardware decode probe timed out)\n");
  // The bound may end the stand-in before it logs itself: what proves the kill is that
  // nothing the probe started is left, killed and reaped.
  EXPECT_LE(probes(), 1u);
  // An empty list also rules out a child that was killed but not yet waited for.
  EXPECT_EQ(testing::child_processes(), std::vector<int>{});
}

TEST_F(DecodeProbeTest, AnAbandonedProbeIsNoTimeoutAndLeavesNoChild) {
  ::testing::internal::CaptureStderr();
  // The bound stays at 15 s here, so the probe ends by cancellation and not by its own timeout.
  const bool abandoned = engine_.run(abandon_probe(input_, standin(StandinProbe::hangs, AccelerationMode::automatic), tools_));
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(abandoned);
  // A decoder line would mean that cancellation had been treated as a fallback and a choice
  // announced.
  EXPECT_EQ(err.find("Zuvo decoder:"), std::string::npos) << err;
  const auto pids = testing::standin_pids(tools_, "decode_probe");
  // Must hold before `pids[0]` is read, and it shows that the probe really started a process to be
  // cleaned up.
  ASSERT_EQ(pids.size(), 1u);
  EXPECT_TRUE(testing::process_is_gone(pids[0]));
}

TEST_F(DecodeProbeTest, VerifiedEvidenceChoosesVideoToolbox) {
  const auto [result, err] = probe(standin(StandinProbe::works, AccelerationMode::hardware));
  ASSERT_TRUE(result.ok()) << result.error().single_line();
  EXPECT_EQ(result->backend, AccelerationBackend::videotoolbox);
  EXPECT_EQ(result->fallback_reason, std::nullopt);
  EXPECT_EQ(err, "Zuvo decoder: Videotoolbox\n");
}

TEST_F(DecodeProbeTest, HardwareModeRefusesWithTheCauseAndWritesNoLine) {
  const struct {
    StandinProbe behaviour;
    std::string cause;
  } cases[] = {
      {StandinProbe::no_evidence, "FFmpeg completed the probe without hardware decoder evidence for this input"},
      {StandinProbe::fails,
       "hardware decoding not verified for this input: stand-in: VideoToolbox is not available on this machine"},
  };
  for (const auto& c : cases) {
    const auto [result, err] = probe(standin(c.behaviour, AccelerationMode::hardware));
    ASSERT_FALSE(result.ok());
    // The chain runs from the outside in: first the requirement that was not met, then the probe's
    // own cause.
    EXPECT_EQ(result.error().chain(), (std::vector<std::string>{"hardware decoding required", c.cause}));
    EXPECT_EQ(err, "");
  }
  // With no program at this path the probe cannot start at all; the system error then takes the
  // place of the probe's cause.
  auto missing = DecoderSettings{workspace_.path("no-ffmpeg"), AccelerationMode::hardware, 15s};
  const auto [result, err] = probe(std::move(missing));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().single_line(), "hardware decoding required: No such file or directory (os error 2)");
}

TEST_F(DecodeProbeTest, AddDecodedInputAppendsTheChosenDecoder) {
  platform::ChildCommand command;
  command.args = {"-hide_banner"};
  auto settings = standin(StandinProbe::works, AccelerationMode::automatic);
  const auto added = engine_.run(add_decoded_input(command, "clips/talk.mp4", input_, settings));
  ASSERT_TRUE(added.ok());
  // The argument already in the command stays in front, and the decoder options come before `-i`
  // because FFmpeg applies such options to the input that follows them.
  EXPECT_EQ(added->command.args,
            (std::vector<std::string>{"-hide_banner", "-loglevel", "+level+debug", "-nostats", "-hwaccel",
                                      "videotoolbox", "-i", input_.string()}));
  EXPECT_EQ(added->acceleration.backend, AccelerationBackend::videotoolbox);

  // A refusal in hardware mode must come through as an error, not as a command with a software
  // decoder.
  auto refusing = standin(StandinProbe::fails, AccelerationMode::hardware);
  EXPECT_FALSE(engine_.run(add_decoded_input(command, "clips/talk.mp4", input_, refusing)).ok());
}

}  // namespace
}  // namespace zuvo
