/*
 * Drives run_timed_child with shell scripts and a real FFmpeg, then checks both outcomes of a run:
 * the Result handed to the caller and the event left in the performance report. These tests start
 * a report through ReportFixture before the child and read it back after the run has returned. The
 * remaining tests need no child and feed bytes straight to stderr_excerpt and child_failure, which
 * turn captured stderr and an exit state into one line of text.
 */
#include "video/child_runs/timed_child.h"

#include <signal.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "support/eventually.h"
#include "support/media_fixtures.h"
#include "support/shell_command.h"
#include "video/performance/report_fixture.h"

namespace zuvo {
namespace {

using testing::ReportFixture;
using testing::shell_command;

// Blocks until the coroutine is done, so the event is closed by the time a test reads the report.
// The runtime lives for this one call, while the report is shared with the caller, who still needs
// it afterwards.
Result<platform::ChildOutput> run_timed(const std::shared_ptr<PerformanceReport>& report, PerformanceStage stage,
                                        platform::ChildCommand command) {
  Runtime runtime(2);
  return runtime.block_on(run_timed_child(report, stage, std::move(command)));
}

// A child that never starts still gets an event: the caller receives a not_found error, and the
// report keeps a duration but no exit code.
TEST(TimedChildTest, ALaunchFailureIsMeasuredAndHandedBack) {
  ReportFixture f;
  const auto report = f.start();
  ASSERT_TRUE(report);
  platform::ChildCommand command;
  command.program = "/nonexistent/ffmpeg";
  const auto result = run_timed(report, PerformanceStage::cut_render, command);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind(), ErrorKind::not_found);

  const auto event = ReportFixture::read_report(*report)["events"][0];
  EXPECT_EQ(event["status"], "launch_failed");
  EXPECT_TRUE(event["exit_code"].is_null());
  EXPECT_TRUE(event["duration_seconds"].is_number());
  EXPECT_EQ(event["hardware_decode_observed"], false);
  EXPECT_EQ(event["videotoolbox_encoder_observed"], false);
  EXPECT_EQ(event["metal_device_reported"], false);
  // The attempt counts for the cut_render stage although no encoder ever ran.
  EXPECT_EQ(ReportFixture::read_report(*report)["video_encode_attempts"], 1);
}

// One report serves the whole table and the runs go one after another, so case i finds its own
// event at index i.
TEST(TimedChildTest, ExitCodesSignalsAndEvidenceReachTheEvent) {
  ReportFixture f;
  const auto report = f.start();
  ASSERT_TRUE(report);
  const struct {
    std::string script;
    std::string status;
    // Holds a number or null, because a child ended by a signal has no exit code. The script with
    // kill -9 $$ makes the shell kill itself to reach that case.
    OrderedJson exit_code;
    bool encoder;
    bool metal;
  } cases[] = {
      {"true", "succeeded", 0, false, false},
      {"exit 1", "failed", 1, false, false},
      {"kill -9 $$", "failed", nullptr, false, false},
      // Stand-ins for macOS tools' lines: VideoToolbox and Metal cannot run here.
      {"printf 'Stream #0:0 -> #0:0 (h264 (native) -> h264 (h264_videotoolbox))\\r\\n' >&2; exit 3", "failed", 3,
       true, false},
      {"printf 'ggml_metal_init: found device: Apple M2\\n' >&2", "succeeded", 0, false, true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const auto result = run_timed(report, PerformanceStage::transcription, shell_command(c.script));
    // A nonzero exit or a signal still gives an ok Result: the child was launched and its end was
    // observed, so the failure shows in the event's status instead.
    ASSERT_TRUE(result.ok()) << c.script;
    const auto event = ReportFixture::read_report(*report)["events"][i];
    EXPECT_EQ(event["status"], c.status) << c.script;
    EXPECT_EQ(event["exit_code"], c.exit_code) << c.script;
    EXPECT_EQ(event["videotoolbox_encoder_observed"], c.encoder) << c.script;
    EXPECT_EQ(event["metal_device_reported"], c.metal) << c.script;
    EXPECT_TRUE(event["duration_seconds"].is_number());
  }
}

// The program is named without a path, so this needs an ffmpeg built with libx264 where the
// launcher can find it.
TEST(TimedChildTest, CapturesBothStreamsOfARealFfmpegRender) {
  ReportFixture f;
  const auto report = f.start();
  ASSERT_TRUE(report);
  platform::ChildCommand command;
  command.program = "ffmpeg";
  // Placed after the input, -t limits the output to 0.2 s, and the null muxer discards the encoded
  // video, so the run is short and leaves no file.
  command.args = {"-hide_banner", "-nostdin", "-i", testing::media_fixture(testing::Media::video_with_audio).string(),
                  "-t", "0.2", "-c:v", "libx264", "-an", "-f", "null", "-"};
  // Asked to drop them, the run still captures both streams for the event.
  command.discard_stderr = true;
  // The caller's own filter has to work beside the search for hardware evidence: this line is no
  // such evidence, yet it must turn up in kept_text below.
  command.keep_stderr_line = [](std::string_view line) { return line.find("-> h264 (libx264)") != line.npos; };
  const auto result = run_timed(report, PerformanceStage::cut_render, command);
  ASSERT_TRUE(result.ok()) << result.error().single_line();
  EXPECT_TRUE(result->exit.success());
  EXPECT_NE(result->stderr_lines.kept_text().find("-> h264 (libx264)"), std::string::npos);

  const auto json = ReportFixture::read_report(*report);
  const auto& event = json["events"][0];
  EXPECT_EQ(event["status"], "succeeded");
  EXPECT_EQ(event["exit_code"], 0);
  // A software encode's mapping line names libx264, not the VideoToolbox encoder.
  EXPECT_EQ(event["videotoolbox_encoder_observed"], false);
  EXPECT_EQ(json["video_encode_attempts"], 1);
  EXPECT_GT(json["measured_stage_seconds"].get<double>(), 0.0);
}

TEST(TimedChildTest, ACancelledRunKillsTheChildAndClosesItsEventAsFailed) {
  ReportFixture f;
  const auto report = f.start();
  ASSERT_TRUE(report);
  const auto pid_file = f.workspace.path("child.pid");
  Runtime runtime(2);
  // Cancellation signals are not thread-safe: the run and its cancellation share a strand.
  auto strand = asio::make_strand(runtime.executor());
  asio::cancellation_signal cancel;
  // The lambda captures nothing and takes its arguments by value, so they live in the coroutine's
  // own frame. Asio's co_spawn completes with an exception pointer and a value, and the empty
  // optional can serve as that value when the coroutine throws.
  const auto boxed = [](std::shared_ptr<PerformanceReport> r, platform::ChildCommand command)
      -> Task<std::optional<Result<platform::ChildOutput>>> {
    co_return co_await run_timed_child(std::move(r), PerformanceStage::audio_tagging, std::move(command));
  };
  // What it wrote before the cancellation is the event's evidence.
  auto sleeper = shell_command("printf 'ggml_metal_init: found device\\n' >&2; echo $$ > '" + pid_file.string() +
                       ".tmp'; mv '" + pid_file.string() + ".tmp' '" + pid_file.string() + "'; exec sleep 120");
  auto outcome = asio::co_spawn(strand, boxed(report, std::move(sleeper)),
                                asio::bind_cancellation_slot(cancel.slot(), asio::use_future));
  // The script moves the finished pid file into place, so once the name exists its content is
  // complete and the evidence line has been written. The exec keeps the shell's pid for sleep,
  // which makes the number in the file the process to be killed.
  ASSERT_TRUE(testing::eventually([&] { return std::filesystem::exists(pid_file); }));
  // Posted to the strand because the test's own thread does not run on it. Terminal is the one
  // cancellation type that a coroutine started by co_spawn accepts by default.
  asio::post(strand, [&] { cancel.emit(asio::cancellation_type::terminal); });
  const auto result = outcome.get();
  ASSERT_TRUE(result.has_value());
  ASSERT_FALSE(result->ok());
  EXPECT_EQ(result->error().kind(), ErrorKind::cancelled);

  const pid_t child = std::stoi(testing::read_file(pid_file));
  // Signal 0 delivers nothing and just asks whether the pid exists. A zombie still exists, so a
  // nonzero answer means the child was waited for as well.
  EXPECT_NE(::kill(child, 0), 0);  // killed and reaped
  const auto event = ReportFixture::read_report(*report)["events"][0];
  EXPECT_EQ(event["status"], "failed");
  EXPECT_TRUE(event["exit_code"].is_null());  // ended by a signal
  EXPECT_TRUE(event["duration_seconds"].is_number());
  EXPECT_EQ(event["metal_device_reported"], true);
}

// A render's debug log: a line per decoded frame, the hardware evidence more than once
// among them, then the error. What stays is the first evidence line of each kind, which
// the report reads, and the tail the message quotes.
TEST(TimedChildTest, ALongLogLeavesTheEvidenceLinesAndTheTail) {
  ReportFixture f;
  const auto report = f.start();
  ASSERT_TRUE(report);
  const std::string decode_line = "[h264 @ 0x5581] Format videotoolbox_vld chosen by get_format().";
  // A second spelling of the encoder mapping: h264_videotoolbox stands before the brackets here
  // and inside them in the exit code table. Both count as evidence.
  const std::string encoder_line = "  Stream #0:0 -> #0:0 (h264 (native) -> h264_videotoolbox (native))";
  const std::string frames =
      "seq 1 100000 | sed 's/.*/[Parsed_select_0 @ 0x5581] n:& pts:& -> select:0.000000 select_out:0/' >&2; ";
  // Nine errors, one more than the excerpt holds, so number 1 has to fall out.
  const std::string errors = "for n in 1 2 3 4 5 6 7 8 9; do echo \"Error while decoding $n\" >&2; done; exit 1";
  const auto command = shell_command("printf '%s\\n' '" + decode_line + "' '" + encoder_line + "' >&2; " + frames +
                                     "printf '%s\\n' '" + encoder_line + "' >&2; " + frames + errors);
  const auto result = run_timed(report, PerformanceStage::cut_render, command);
  ASSERT_TRUE(result.ok()) << result.error().single_line();
  EXPECT_EQ(result->stderr_lines.kept_text(), decode_line + "\n" + encoder_line + "\n");
  EXPECT_EQ(stderr_excerpt(result->stderr_lines),
            "Error while decoding 2 | Error while decoding 3 | Error while decoding 4 | Error while decoding 5 | "
            "Error while decoding 6 | Error while decoding 7 | Error while decoding 8 | Error while decoding 9");

  const auto event = ReportFixture::read_report(*report)["events"][0];
  EXPECT_EQ(event["status"], "failed");
  EXPECT_EQ(event["hardware_decode_observed"], true);
  EXPECT_EQ(event["videotoolbox_encoder_observed"], true);
}

// Blank lines are dropped before the eight are counted: nine numbers with blank lines between them
// give the same 2 to 9 as nine without. A last line with no newline counts too, and a byte that is
// not valid UTF-8 becomes U+FFFD.
TEST(TimedChildTest, ExcerptKeepsTheLastEightNonBlankLines) {
  const struct {
    std::string_view stderr_bytes;
    std::string excerpt;
  } cases[] = {
      {"", ""},
      {"\n \t\n\xC2\xA0\n", ""},  // blank lines only, a no-break space included
      {"1\n2\n3\n4\n5\n6\n7\n8\n9\n", "2 | 3 | 4 | 5 | 6 | 7 | 8 | 9"},
      {"1\n2\n3\n4\n5\n6\n7\n8", "1 | 2 | 3 | 4 | 5 | 6 | 7 | 8"},
      {"first error\n \t \nsecond error\n", "first error | second error"},
      {"  indented\r\nplain\r", "  indented | plain"},  // kept untrimmed; one "\r" off each end
      {"a\rb\n", "a\rb"},                                // an inner "\r" stays
      {"bad \xFF byte\n", "bad \xEF\xBF\xBD byte"},
      {"1\n\n2\n\n3\n\n4\n\n5\n\n6\n\n7\n\n8\n\n9\n\n", "2 | 3 | 4 | 5 | 6 | 7 | 8 | 9"},
  };
  for (const auto& c : cases) EXPECT_EQ(stderr_excerpt(c.stderr_bytes), c.excerpt) << c.stderr_bytes;
}

// With FFmpeg's level tags the error lines come first, then the last other lines, eight at
// most; the tags themselves never show.
TEST(TimedChildTest, ExcerptPutsTheErrorLinesFirst) {
  // Writes one tagged line per number, both ends included: info, 1, 3 gives "[info] 1" to "[info]
  // 3".
  const auto lines = [](std::string_view level, int from, int to) {
    std::string log;
    for (int n = from; n <= to; ++n) log += "[" + std::string(level) + "] " + std::to_string(n) + "\n";
    return log;
  };
  // One error leaves seven places, so debug 1 to 12 shrinks to 6 to 12. Eleven errors leave no
  // room for other lines and lose their own middle: the first three stay, then the last five, 7 to
  // 11. An error tag is also found after a carriage return, and the progress text before it is
  // dropped.
  const struct {
    std::string stderr_bytes;
    std::string excerpt;
  } cases[] = {
      {"[mp4 @ 0x5581] [error] Could not find tag for codec pcm_s24le\n" + lines("debug", 1, 12),
       "[mp4 @ 0x5581] Could not find tag for codec pcm_s24le | 6 | 7 | 8 | 9 | 10 | 11 | 12"},
      {lines("info", 1, 3) + "[error] Error closing file out.mp4: File too large\r\n" + lines("info", 4, 13),
       "Error closing file out.mp4: File too large | 7 | 8 | 9 | 10 | 11 | 12 | 13"},
      {lines("error", 1, 2) + lines("info", 3, 4), "1 | 2 | 3 | 4"},
      {lines("error", 1, 11) + lines("info", 12, 14), "1 | 2 | 3 | 7 | 8 | 9 | 10 | 11"},
      {"[error] first\ncontinued\n[info] after\n", "first | continued | after"},
      {"[info] frame=1\r[error] Conversion failed: No space left on device\n[info] tail\n",
       "Conversion failed: No space left on device | tail"},
  };
  for (const auto& c : cases) EXPECT_EQ(stderr_excerpt(c.stderr_bytes), c.excerpt) << c.stderr_bytes;
}

TEST(TimedChildTest, AFailedChildIsToldByItsExcerptAKilledOneByItsSignal) {
  const struct {
    platform::ChildExit exit;
    std::string message;
  } cases[] = {
      {{.code = 1, .signal = std::nullopt, .core_dumped = false}, "FFmpeg B-roll render failed: [out#0] error | Conversion failed!"},
      // Killed for its memory: its last lines are only the debug log it was writing.
      {{.code = std::nullopt, .signal = SIGKILL, .core_dumped = false}, "FFmpeg B-roll render was killed by signal 9"},
      {{.code = std::nullopt, .signal = SIGSEGV, .core_dumped = true}, "FFmpeg B-roll render was killed by signal 11"},
  };
  for (const auto& c : cases) {
    // The stderr is the same for the whole table, so the exit alone decides the wording. The core
    // dump in the last case does not show in the message.
    const platform::ChildOutput output{c.exit, "", platform::read_stderr("[out#0] error\nConversion failed!\n")};
    EXPECT_EQ(child_failure("FFmpeg B-roll render", output).single_line(), c.message);
  }
}

}  // namespace
}  // namespace zuvo
