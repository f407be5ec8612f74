/*
 * Checks the performance report of a session: a JSON file written at start-up and rewritten as
 * stages and tool calls begin and finish. Most tests start a report through ReportFixture, change
 * it and read the file back, so they see what a reader of the file sees. The begin functions
 * return an id, which is the entry's position in its list and which the finish functions take. The
 * report also keeps its contents in memory, and that copy stays right when a rewrite fails. A few
 * tests call the text and interval functions directly, with no report.
 */
#include "video/performance/performance_report.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <regex>

#include <gtest/gtest.h>

#include "base/text.h"
#include "platform/host_identity.h"
#include "support/file_size_limit.h"
#include "support/media_fixtures.h"
#include "video/performance/report_facts.h"
#include "video/performance/report_fixture.h"

namespace zuvo {
namespace {

using testing::ReportFixture;

// The report's fixed texts, written out independently of the engine's copy.
constexpr std::string_view kCoverage =
    "Server-session process stages and caption preparation. Render stages combine decode/filter/encode. "
    "Stage events exclude agent thinking, startup, hardware probes, file export and most Zuvo validation; "
    "tool_calls times every MCP call end to end (tool_call_seconds is their overlap-free union), so "
    "elapsed_session_seconds minus tool_call_seconds is time spent outside Zuvo (host reasoning, user review, "
    "idle). Concurrent stage sums can exceed elapsed time. Running entries may mean interrupted work. No "
    "analysis cache is implemented; repeated calls are not necessarily waste.";
constexpr std::string_view kPrivacy =
    "No media, filenames, paths, prompts, transcripts, command arguments, raw logs, serial numbers or hostname. "
    "Local only; nothing uploaded automatically.";
// The literal is split after the escape for the dash because a hex escape takes in all hex digits
// that follow, and the digits of 100% would become part of it.
constexpr std::string_view kResourceCoverage =
    "Native whole-host CPU (0\xE2\x80\x93" "100%), 1/5/15-minute load averages, RAM and swap bytes sampled every "
    "~2s. Includes Zuvo and unrelated work; correlation is not attribution. Boundary snapshots are cached: "
    "subtract at_seconds from stage boundary for age. First CPU is null (warm-up); unsupported hosts have null "
    "snapshots. Interior samples are indexed by event time; short stages may have zero samples. CPU interval "
    "may straddle boundaries. RAM/swap are not Apple's Memory Pressure metric. On macOS memory_available_bytes "
    "is free+inactive+purgeable minus compressor pages, clamped at 0; a sustained 0 indicates compressed memory "
    "at least as large as reclaimable memory, not a collection failure. No per-process, GPU or thermal "
    "counters. Active reports checkpoint every ~10s; abrupt termination can lose recent samples. Idle history "
    "is not retained.";

// The parsed object keeps the order of the file, so comparing this list checks the layout as well
// as the set of keys.
std::vector<std::string> keys_of(const OrderedJson& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

// Takes the third word of the version output, as the report does. A shorter output makes at()
// throw, which fails the test instead of reading past the end.
std::string installed_ffmpeg_version() {
  platform::ChildCommand command;
  command.program = "ffmpeg";
  command.args = {"-version"};
  const auto output = testing::run_blocking(command);
  return std::string(split_unicode_whitespace(output.stdout_bytes).at(2));
}

// An inode number belongs to the file and not to its name, so it shows whether a path now leads to
// a different file.
ino_t inode_of(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_ino;
}

// No stage or tool call is begun here: the file must be complete as soon as start-up returns.
TEST(PerformanceReportTest, FreshReportHoldsTheHostFactsInTheFileOrder) {
  ReportFixture f;
  const auto report = f.start();
  ASSERT_TRUE(report);

  const std::string name = report->path().filename().string();
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(zuvo-performance-[A-Za-z0-9]{6}\.json)"))) << name;
  EXPECT_EQ(report->path().parent_path(), f.artifacts);
  // The report is alone in the folder, so writing it left no temporary file there.
  EXPECT_EQ(f.artifact_names(), std::vector<std::string>{name});
  // This form of the path is relative and starts at .marlet, unlike the full path that path()
  // gives.
  EXPECT_EQ(performance_report_path(*report), ".marlet/artifacts/" + name);

  const std::string text = testing::read_file(report->path());
  const OrderedJson json = OrderedJson::parse(text);
  // The full list is compared, so a key that is added, dropped or moved fails here.
  EXPECT_EQ(keys_of(json),
            (std::vector<std::string>{"tool_source", "schema_version", "zuvo_version", "os", "arch", "logical_cpus",
                                      "debug_build", "binary_sha256", "binary_sha256_unavailable", "ffmpeg_version",
                                      "chip", "memory_bytes", "coverage", "privacy", "elapsed_session_seconds",
                                      "measured_stage_seconds", "video_encode_attempts", "transcription_attempts",
                                      "events", "tool_calls", "tool_call_seconds", "resource_coverage",
                                      "resource_samples"}));
  EXPECT_EQ(json["tool_source"], "bundled");
  EXPECT_EQ(json["schema_version"], 3);
  EXPECT_EQ(json["zuvo_version"], "0.3.0");
  EXPECT_EQ(json["os"], "linux");
  EXPECT_EQ(json["arch"], platform::machine_architecture());
  EXPECT_EQ(json["logical_cpus"], online_processors());
#ifdef NDEBUG
  // The expected value follows the build of this test, so the test and the engine have to be built
  // in the same mode.
  EXPECT_EQ(json["debug_build"], false);
#else
  EXPECT_EQ(json["debug_build"], true);
#endif
  // A constant hash can be expected because the fixture's options say which executable is hashed;
  // ReportsTheRealEngineExecutable clears that setting.
  EXPECT_EQ(json["binary_sha256"], "c66243794e2df3a6f1aa3845aebf84fd38b0fb66c12525c5768727237bab22d0");
  EXPECT_TRUE(json["binary_sha256_unavailable"].is_null());
  EXPECT_EQ(json["ffmpeg_version"], installed_ffmpeg_version());
  // Holds on a Linux host too, since chip and memory_bytes are read through the program named in
  // options.sysctl_program.
  EXPECT_EQ(json["chip"], "Apple M2 Pro");
  EXPECT_EQ(json["memory_bytes"], 17179869184u);
  EXPECT_EQ(json["coverage"], kCoverage);
  EXPECT_EQ(json["privacy"], kPrivacy);
  EXPECT_EQ(json["resource_coverage"], kResourceCoverage);

  // Totals are floats written with a fraction; lists start empty; pretty layout without a final newline.
  for (const std::string_view member :
       {"\n  \"elapsed_session_seconds\": 0.0,\n", "\n  \"measured_stage_seconds\": 0.0,\n",
        "\n  \"video_encode_attempts\": 0,\n", "\n  \"transcription_attempts\": 0,\n", "\n  \"events\": [],\n",
        "\n  \"tool_calls\": [],\n", "\n  \"tool_call_seconds\": 0.0,\n", "\n  \"resource_samples\": []\n}"}) {
    // The raw text is searched because parsed numbers 0 and 0.0 compare equal. The leading line
    // break and two spaces tie each match to the top level of the object.
    EXPECT_NE(text.find(member), std::string::npos) << member;
  }
  EXPECT_TRUE(text.starts_with("{\n  \"tool_source\": \"bundled\",\n"));
  EXPECT_TRUE(text.ends_with("}"));

  // The start-up sample has no CPU figures yet.
  const ResourceSample first = report->latest_sample();
  EXPECT_FALSE(first.system_cpu_percent.has_value());
  // This total comes from FakeHostStats, whose default is 1 GiB, and not from the source of
  // memory_bytes above, so the two differ.
  EXPECT_EQ(first.memory_total_bytes, std::uint64_t{1} << 30);
}

// A fact that cannot be read becomes null and never stops the report from starting. For the hash,
// a second member names the step that failed.
TEST(PerformanceReportTest, FactsThatCannotBeReadAreNull) {
  ReportFixture f;
  auto options = f.options();
  options.sysctl_program = "/usr/sbin/sysctl";  // Linux knows neither macOS key
  options.locate_executable = []() -> Result<std::filesystem::path> { return Error("no /proc"); };
  const auto report = f.start_with(options, "/nonexistent/ffmpeg");
  ASSERT_TRUE(report);
  OrderedJson json = ReportFixture::read_report(*report);
  EXPECT_TRUE(json["ffmpeg_version"].is_null());
  EXPECT_TRUE(json["chip"].is_null());
  EXPECT_TRUE(json["memory_bytes"].is_null());
  EXPECT_TRUE(json["binary_sha256"].is_null());
  EXPECT_EQ(json["binary_sha256_unavailable"], "executable_location");

  // Now a path is found but no file is there, so the failure moves from locating the executable to
  // reading it and gets the other word.
  options.locate_executable = [&]() -> Result<std::filesystem::path> { return f.workspace.path("missing"); };
  // Here the program itself is missing, where the first round could fail on the key; both ways end
  // in null.
  options.sysctl_program = f.workspace.path("no-sysctl");
  const auto second = f.start_with(options);
  ASSERT_TRUE(second);
  json = ReportFixture::read_report(*second);
  EXPECT_TRUE(json["binary_sha256"].is_null());
  EXPECT_EQ(json["binary_sha256_unavailable"], "executable_read");
  EXPECT_TRUE(json["chip"].is_null());
}

TEST(PerformanceReportTest, ReportsTheRealEngineExecutable) {
  ReportFixture f;
  auto options = f.options();
  // With no function set, the engine finds its own executable. The hash then changes with each
  // build, so only its form is checked: 64 lowercase hex digits.
  options.locate_executable = nullptr;
  const auto report = f.start_with(options);
  ASSERT_TRUE(report);
  const OrderedJson json = ReportFixture::read_report(*report);
  ASSERT_TRUE(json["binary_sha256"].is_string());
  EXPECT_TRUE(std::regex_match(json["binary_sha256"].get<std::string>(), std::regex("[0-9a-f]{64}")));
  EXPECT_TRUE(json["binary_sha256_unavailable"].is_null());
}

// The folder is not created on demand, and the caller gets the error itself in place of a report.
TEST(PerformanceReportTest, StartFailsWithoutAnArtifactsFolder) {
  ReportFixture f;
  const auto started = testing::start_report_blocking(f.workspace.path("absent"), f.options());
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error().kind(), ErrorKind::not_found);
}

// Numbers are digits with at most one plus sign in front; leading zeros are fine. A value too
// large for 64 bits is refused, not cut to the limit.
TEST(PerformanceReportTest, HostFactTextsAreReadStrictly) {
  const struct {
    std::string_view text;
    std::optional<std::uint64_t> value;
  } numbers[] = {
      {"17179869184", 17179869184u},
      {"+5", 5u},
      {"007", 7u},
      {"18446744073709551615", 18446744073709551615u},
      {"18446744073709551616", std::nullopt},  // one past the largest
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-1", std::nullopt},
      {"1 2", std::nullopt},
      {"0x10", std::nullopt},
      {"++1", std::nullopt},
  };
  for (const auto& c : numbers) EXPECT_EQ(parse_u64_decimal(c.text), c.value) << c.text;

  // The version is the third word, whatever spaces, tabs or line breaks lie between the words;
  // with only two words there is none. A byte that is not valid UTF-8 becomes the replacement
  // character, so the text can go into JSON.
  const struct {
    std::string_view output;
    std::optional<std::string> version;
  } versions[] = {
      {"ffmpeg version 5.1.9-0+deb12u1 Copyright (c) 2000-2026 the FFmpeg developers\nbuilt with gcc\n",
       "5.1.9-0+deb12u1"},
      {"\n  ffmpeg\t version \n n7.1 ", "n7.1"},
      {"ffmpeg version", std::nullopt},
      {"", std::nullopt},
      {"ffmpeg version \xFF", "\xEF\xBF\xBD"},
  };
  for (const auto& c : versions) EXPECT_EQ(ffmpeg_version_from_output(c.output), c.version) << c.output;
}

// Each stage is begun and none is finished, which shows that attempts are counted at the begin. A
// render that fails or is interrupted therefore counts too.
TEST(PerformanceReportTest, StageTableDrivesTheAttemptTotals) {
  const struct {
    PerformanceStage stage;
    std::string_view word;
    AttemptCounter counter;
  } table[] = {
      {PerformanceStage::inhale_analysis, "inhale_analysis", AttemptCounter::none},
      {PerformanceStage::audio_tagging, "audio_tagging", AttemptCounter::none},
      {PerformanceStage::inspect, "inspect", AttemptCounter::none},
      {PerformanceStage::silence_detection, "silence_detection", AttemptCounter::none},
      {PerformanceStage::audio_extraction, "audio_extraction", AttemptCounter::none},
      {PerformanceStage::audio_extraction_reuse, "audio_extraction_reuse", AttemptCounter::none},
      {PerformanceStage::audio_context_render, "audio_context_render", AttemptCounter::none},
      {PerformanceStage::audio_mix, "audio_mix", AttemptCounter::none},
      {PerformanceStage::transcription, "transcription", AttemptCounter::transcription},
      {PerformanceStage::cut_render, "cut_render", AttemptCounter::video_encode},
      {PerformanceStage::caption_preparation, "caption_preparation", AttemptCounter::none},
      {PerformanceStage::caption_render, "caption_render", AttemptCounter::video_encode},
      {PerformanceStage::speech_render, "speech_render", AttemptCounter::video_encode},
      {PerformanceStage::transition_render, "transition_render", AttemptCounter::video_encode},
      {PerformanceStage::broll_render, "broll_render", AttemptCounter::video_encode},
      {PerformanceStage::frame_extraction, "frame_extraction", AttemptCounter::none},
  };
  ReportFixture f;
  const auto report = f.start();
  ASSERT_TRUE(report);
  std::uint64_t encodes = 0, transcriptions = 0;
  for (std::size_t i = 0; i < std::size(table); ++i) {
    const auto& row = table[i];
    // Ids start at 0 and go up by one, so the id is also the index into the events list used
    // below.
    EXPECT_EQ(begin_stage_event(*report, row.stage), i);
    encodes += row.counter == AttemptCounter::video_encode;
    transcriptions += row.counter == AttemptCounter::transcription;
    // The file is read after each begin, so a stage that raises the wrong counter fails at its own
    // row and not just in the final sum.
    const OrderedJson json = ReportFixture::read_report(*report);
    EXPECT_EQ(json["video_encode_attempts"], encodes) << row.word;
    EXPECT_EQ(json["transcription_attempts"], transcriptions) << row.word;
    EXPECT_EQ(json["events"][i]["stage"], row.word);
    EXPECT_EQ(json["events"][i]["id"], i);
  }
  // Guards the table itself: the cut, caption, speech, transition and B-roll renders are the five
  // that encode video.
  EXPECT_EQ(encodes, 5u);
}

// Three events cover the possible states: one succeeded, one failed and one still running. The
// hardware flags come from the log text given at the finish, not from the exit code.
TEST(PerformanceReportTest, FinishedEventsRecordOutcomeEvidenceAndDurations) {
  ReportFixture f;
  const auto report = f.start();
  ASSERT_TRUE(report);
  const auto render = begin_stage_event(*report, PerformanceStage::cut_render);
  const auto whisper = begin_stage_event(*report, PerformanceStage::transcription);
  EXPECT_EQ(begin_stage_event(*report, PerformanceStage::caption_preparation), 2u);  // left running
  finish_stage_event(*report, render, StageOutcome::succeeded, 0,
                     "Stream #0:0 -> #0:0 (h264 (native) -> h264 (h264_videotoolbox))\r\n"
                     "[h264 @ 0x1] Format videotoolbox_vld chosen by get_format().\n");
  // The invalid byte after the device line must neither hide that line nor keep the report from
  // being written.
  finish_stage_event(*report, whisper, StageOutcome::failed, 1, "ggml_metal_init: found device: Apple M2\n\xFF\n");

  const OrderedJson json = ReportFixture::read_report(*report);
  const auto& events = json["events"];
  ASSERT_EQ(events.size(), 3u);
  // This event was finished without a failure class, so the list ends at resource_sample_count.
  EXPECT_EQ(keys_of(events[0]),
            (std::vector<std::string>{"id", "stage", "start_seconds", "duration_seconds", "status", "exit_code",
                                      "hardware_decode_observed", "videotoolbox_encoder_observed",
                                      "metal_device_reported", "resources_at_start", "resources_at_end",
                                      "resource_sample_count"}));
  EXPECT_EQ(events[0]["status"], "succeeded");
  EXPECT_EQ(events[0]["exit_code"], 0);
  EXPECT_EQ(events[0]["hardware_decode_observed"], true);
  EXPECT_EQ(events[0]["videotoolbox_encoder_observed"], true);
  EXPECT_EQ(events[0]["metal_device_reported"], false);
  EXPECT_TRUE(events[0]["resources_at_end"].is_object());

  EXPECT_EQ(events[1]["status"], "failed");
  EXPECT_EQ(events[1]["exit_code"], 1);
  // A failed stage keeps its evidence: the Metal device was reported before the run ended with
  // code 1.
  EXPECT_EQ(events[1]["metal_device_reported"], true);
  EXPECT_EQ(events[1]["hardware_decode_observed"], false);

  EXPECT_EQ(events[2]["status"], "running");
  // What a running event does not know yet is written as null, so its keys are there from the
  // start.
  EXPECT_TRUE(events[2]["duration_seconds"].is_null());
  EXPECT_TRUE(events[2]["exit_code"].is_null());
  EXPECT_TRUE(events[2]["resources_at_end"].is_null());
  EXPECT_TRUE(events[2]["resources_at_start"].is_object());
  // The failure class is the one key that is left out when unset, and finishing with the outcome
  // failed does not set it.
  for (const auto& event : events) EXPECT_FALSE(event.contains("failure_class"));

  // Running events add nothing to the measured total.
  const double render_seconds = events[0]["duration_seconds"].get<double>();
  const double whisper_seconds = events[1]["duration_seconds"].get<double>();
  EXPECT_GE(render_seconds, 0.0);
  // Compared exactly, so the durations have to come back from JSON without any loss.
  EXPECT_EQ(json["measured_stage_seconds"].get<double>(), render_seconds + whisper_seconds);
  // Elapsed time stands at the last change and does not run on until the file is read. The
  // transcription finished last, so a start at 0.2 and a duration of 1.5 would give 1.7.
  EXPECT_DOUBLE_EQ(json["elapsed_session_seconds"].get<double>(),
                   events[1]["start_seconds"].get<double>() + whisper_seconds);
  EXPECT_EQ(json["video_encode_attempts"], 1);
  EXPECT_EQ(json["transcription_attempts"], 1);
}

// A stage that runs inside the process has no exit code, so fail_stage_event records a class of
// failure along with the duration.
TEST(PerformanceReportTest, FailedInProcessStageCarriesItsClassAndNeverChangesAgain) {
  ReportFixture f;
  const auto report = f.start();
  ASSERT_TRUE(report);
  const auto id = begin_stage_event(*report, PerformanceStage::caption_preparation);
  fail_stage_event(*report, id, FailureClass::caption_layout);
  const OrderedJson before = ReportFixture::read_report(*report);
  const auto& event = before["events"][0];
  EXPECT_EQ(event["status"], "failed");
  EXPECT_TRUE(event["exit_code"].is_null());
  EXPECT_FALSE(event["duration_seconds"].is_null());
  EXPECT_EQ(event["failure_class"], "caption_layout");
  // The optional key comes last, so the order of the others is the same with and without it.
  EXPECT_EQ(keys_of(event).back(), "failure_class");

  // A closed event, or an id never issued, is left alone.
  finish_stage_event(*report, id, StageOutcome::succeeded, 0, "pix_fmt: videotoolbox_vld");
  // If a closed event could change, this call would replace caption_layout with another class.
  fail_stage_event(*report, id, FailureClass::caption_input);
  finish_stage_event(*report, 99, StageOutcome::succeeded, 0, "");
  // The whole document is compared, including elapsed_session_seconds, so an ignored call must not
  // move the session clock either.
  EXPECT_EQ(ReportFixture::read_report(*report), before);
  // The copy in memory, written by the same function, has to match the file.
  EXPECT_EQ(write_record(report->snapshot()), before);
}

TEST(PerformanceReportTest, ToolCallsAreTimedAndTheirUnionRecomputed) {
  ReportFixture f;
  const auto report = f.start();
  ASSERT_TRUE(report);
  EXPECT_EQ(begin_tool_call(*report, "video_inspect"), 0u);
  EXPECT_EQ(begin_tool_call(*report, "video_list_media"), 1u);
  OrderedJson json = ReportFixture::read_report(*report);
  EXPECT_EQ(keys_of(json["tool_calls"][0]),
            (std::vector<std::string>{"tool", "start_seconds", "duration_seconds", "succeeded"}));
  EXPECT_EQ(json["tool_calls"][1]["tool"], "video_list_media");
  // An open call has null for both its duration and its result, so it cannot be taken for a failed
  // one.
  EXPECT_TRUE(json["tool_calls"][1]["duration_seconds"].is_null());
  EXPECT_TRUE(json["tool_calls"][1]["succeeded"].is_null());

  // Just one rewrite may lie between the two inode readings. The new file exists beside the old
  // one, so their numbers differ, but after a second rewrite a freed number could be used again.
  const ino_t before_rewrite = inode_of(report->path());
  finish_tool_call(*report, 0, true);
  // Each rewrite is a new file moved over the old one, never an edit in place.
  EXPECT_NE(inode_of(report->path()), before_rewrite);
  finish_tool_call(*report, 1, false);
  EXPECT_EQ(begin_tool_call(*report, "video_render_cut"), 2u);  // stays open
  // No call has the id 7; this must neither add an entry nor change one.
  finish_tool_call(*report, 7, true);

  json = ReportFixture::read_report(*report);
  const auto& calls = json["tool_calls"];
  EXPECT_EQ(calls[0]["succeeded"], true);
  EXPECT_EQ(calls[1]["succeeded"], false);
  // If the calls ran from 0.1 to 0.4 and from 0.2 to 0.6, the union would be 0.5 seconds, while
  // the sum of the durations would be 0.7.
  const double start0 = calls[0]["start_seconds"].get<double>();
  const double end0 = start0 + calls[0]["duration_seconds"].get<double>();
  const double end1 = calls[1]["start_seconds"].get<double>() + calls[1]["duration_seconds"].get<double>();
  // The second call opened before the first closed: their union runs from the first start to the last end.
  EXPECT_DOUBLE_EQ(json["tool_call_seconds"].get<double>(), std::max(end0, end1) - start0);
  // The third call has no end yet, so it is also missing from the union checked above.
  EXPECT_TRUE(calls[2]["duration_seconds"].is_null());
  EXPECT_EQ(f.artifact_names().size(), 1u);  // no temporary file left behind
}

TEST(PerformanceReportTest, ToolCallUnionCountsEachClosedMomentOnce) {
  // Builds a call from hand-set times; a call without a duration is still open.
  const auto call = [](double start, std::optional<double> duration) {
    ToolCallRecord record;
    record.tool = "t";
    record.start_seconds = start;
    record.duration_seconds = duration;
    return record;
  };
  // The unsorted row needs the function to order calls by their start. The row with a nested call
  // needs it to keep the furthest end: after 0..10, the call ending at 3 must not pull the end
  // back, and 12..13 then adds 1 to make 11.
  const struct {
    std::vector<ToolCallRecord> calls;
    double seconds;
  } cases[] = {
      {{}, 0.0},
      {{call(1.0, 2.0), call(2.0, 3.0)}, 4.0},                  // overlapping: 1..5
      {{call(1.0, 1.0), call(2.0, 1.0)}, 2.0},                  // touching: 1..3
      {{call(1.0, 1.0), call(4.0, std::nullopt)}, 1.0},         // an open call adds nothing
      {{call(5.0, 1.0), call(0.0, 1.0)}, 2.0},                  // unsorted, disjoint
      {{call(0.0, 10.0), call(2.0, 1.0), call(12.0, 1.0)}, 11.0},  // one inside another
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(tool_call_union_seconds(c.calls), c.seconds);
}

// The caller of a begin or finish gets no error when the file cannot be written; the failure is
// only told on standard error.
TEST(PerformanceReportTest, AFailedRewriteIsToldButNeverFailsTheCaller) {
  ReportFixture f;
  const auto report = f.start();
  ASSERT_TRUE(report);
  const auto call = begin_tool_call(*report, "video_render_cut");
  // Taken while the tool call is still open, this is the text that must survive the failed
  // rewrites.
  const std::string last_good = testing::read_file(report->path());

  // Declared outside the block so that the captured text outlives the size limit, which has to be
  // lifted before the last rewrite.
  std::string told;
  {
    // Past 1 KiB the report cannot be rewritten, while gtest's far smaller capture of standard error still can.
    const testing::FileSizeLimit limit(1024);
    ::testing::internal::CaptureStderr();
    // An id is handed out although this rewrite fails, and the finish below still finds the event
    // in memory.
    const auto id = begin_stage_event(*report, PerformanceStage::audio_mix);
    finish_stage_event(*report, id, StageOutcome::succeeded, 0, "");
    told = ::testing::internal::GetCapturedStderr();
  }
  const std::string line_start = "Zuvo performance report update FAILED; report may be incomplete: ";
  const auto lines = split_lines(told);
  // One line for the begin and one for the finish, as each tried a rewrite of its own.
  ASSERT_EQ(lines.size(), 2u) << told;
  for (const auto line : lines) {
    EXPECT_TRUE(line.starts_with(line_start)) << line;
    EXPECT_NE(line.find("File too large"), std::string_view::npos) << line;
  }
  // The old file is intact to the byte, because a new text replaces it only after it has been
  // written in full.
  EXPECT_EQ(testing::read_file(report->path()), last_good);
  // The file that could not be completed was removed as well.
  EXPECT_EQ(f.artifact_names().size(), 1u);

  // The change stayed in memory; the next rewrite writes it out.
  EXPECT_EQ(report->snapshot().events.at(0).status, StageStatus::succeeded);
  // This call changes only the tool call, but a rewrite puts out the whole report, so the stage
  // event missed earlier reaches the file too.
  finish_tool_call(*report, call, true);
  const OrderedJson json = ReportFixture::read_report(*report);
  EXPECT_EQ(json["events"][0]["status"], "succeeded");
  EXPECT_EQ(json["tool_calls"][0]["succeeded"], true);
}

}  // namespace
}  // namespace zuvo
