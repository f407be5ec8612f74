// The render tail over a real FFprobe: what a run's outcome, the probe of what it wrote and
// the render's own check make of the call's answer and of the output file.
#include <gtest/gtest.h>

#include "support/artifact_listing.h"
#include "support/media_fixtures.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "video/render_tail/render_tail.h"
#include "video/workspace/file_stamp.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

// What the stand-in run does: write `bytes_from` (a file) or `bytes` into the partial file,
// then answer `answer`.
struct StandInRun {
  // Wins over `bytes` when set. When it is unset, `bytes` is written even if empty, so the partial
  // file has content written to it in the launch failure and cancellation cases too.
  std::optional<fs::path> bytes_from;
  std::string bytes;
  // An Error here plays a run that ended without an exit status, such as a failed launch. A FedRun
  // can also carry an Error of its own next to exit code 0, as the failed feed does.
  Result<FedRun> answer;
};

// As a coroutine it takes both arguments by value: the copies live in its frame, whatever becomes
// of the caller's objects while the engine runs it.
Task<Result<FedRun>> stand_in_run(fs::path partial, StandInRun run) {
  if (run.bytes_from) {
    // Without overwrite_existing, copy_file reports an error when the partial file is already
    // there.
    fs::copy_file(*run.bytes_from, partial, fs::copy_options::overwrite_existing);
  } else {
    testing::write_file(partial, run.bytes);
  }
  // `run` is the coroutine's own copy, so moving the answer out leaves the case table intact for
  // the checks after the call.
  co_return std::move(run.answer);
}

platform::ChildOutput exited(int code, const std::string& stderr_bytes) {
  return {{.code = code, .signal = std::nullopt, .core_dumped = false}, "", platform::read_stderr(stderr_bytes)};
}

std::optional<OutputRefusal> no_check(const MediaInfo&) { return std::nullopt; }
// The second field keeps its default, under which the refused output has to be gone afterwards.
std::optional<OutputRefusal> refuse_removing(const MediaInfo&) {
  return OutputRefusal{Error("rendered output has no audio stream")};
}
// The `true` asks for the refused output to stay published.
std::optional<OutputRefusal> refuse_keeping(const MediaInfo&) {
  return OutputRefusal{Error("rendered output duration mismatch"), true};
}

TEST(RenderTailMediaTest, TheCallsAnswerAndWhatBecomesOfTheOutput) {
  const fs::path good = testing::media_fixture(testing::Media::video_with_audio);
  const std::string garbage = "not a media file";
  // Unreadable bytes with this line logged count as the run's failure and the output is removed,
  // although the exit code is 0. The same bytes from a quiet run are the probe's failure and stay.
  const std::string trailer_error = "[error] Error writing trailer of out.mp4: File too large\n";
  const struct {
    std::string name;
    StandInRun run;
    // When true, a launch error gets the prefix "failed to launch FFmpeg test render: "; when
    // false, the system's words come back unchanged.
    bool names_launch_failure;
    OutputCheck check;
    // The call's error as it begins; empty: it succeeds.
    std::string error;
    // Compared only where an error is expected; the good output's `other` is a filler.
    ErrorKind kind;
    // The output stays published (as the result, or for diagnosis).
    bool kept;
  } cases[] = {
      {"a good output", {good, "", FedRun{exited(0, "")}}, true, no_check, "", ErrorKind::other, true},
      {"a check that refuses it", {good, "", FedRun{exited(0, "")}}, true, refuse_removing,
       "rendered output has no audio stream", ErrorKind::other, false},
      {"a check that keeps it for diagnosis", {good, "", FedRun{exited(0, "")}}, true, refuse_keeping,
       "rendered output duration mismatch", ErrorKind::other, true},
      {"a launch failure, named", {std::nullopt, "", Error("No such file or directory", ErrorKind::not_found)}, true,
       no_check, "failed to launch FFmpeg test render: No such file or directory", ErrorKind::not_found, false},
      {"a launch failure as the system gives it",
       {std::nullopt, "", Error("No such file or directory", ErrorKind::not_found)}, false, no_check,
       "No such file or directory", ErrorKind::not_found, false},
      {"a cancellation", {std::nullopt, "", Error("child process cancelled", ErrorKind::cancelled)}, true, no_check,
       "child process cancelled", ErrorKind::cancelled, false},
      {"a feed that failed, though the run exited 0",
       {good, "", FedRun{exited(0, ""), Error("could not splice the sound")}}, true, no_check,
       "could not splice the sound", ErrorKind::other, false},
      {"an unsuccessful run", {std::nullopt, garbage, FedRun{exited(1, "[error] Invalid argument\n")}}, true, no_check,
       "FFmpeg test render failed: Invalid argument", ErrorKind::other, false},
      {"a rejected output of a run that logged errors", {std::nullopt, garbage, FedRun{exited(0, trailer_error)}},
       true, no_check, "FFmpeg test render failed: Error writing trailer", ErrorKind::other, false},
      {"a rejected output of a quiet run", {std::nullopt, garbage, FedRun{exited(0, "")}}, true, no_check,
       "ffprobe could not inspect .marlet/artifacts/out.mp4", ErrorKind::unreadable_media, true},
  };
  // The count of lossy encodes is left at its default here; the record written for the good output
  // must read 1.
  Lineage source_lineage;
  source_lineage.source_paths = {"talk.mp4"};
  source_lineage.source_hashes = {std::string(64, 'a')};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new workspace for each case keeps the listing at the end free of files from earlier cases.
    testing::TempWorkspace workspace;
    testing::TestEngine engine(workspace.root());
    const fs::path published = engine.context().artifacts_dir / "out.mp4";
    {
      // The reservation lives only inside this block, so the directory is listed after its
      // destructor has run.
      auto output = reserve_artifact(engine.context(), "out.mp4", "mp4").value();
      const fs::path partial = output.create_partial().value();
      RenderTail tail{.run = {PerformanceStage::broll_render, "FFmpeg test render", c.names_launch_failure},
                      .check = c.check,
                      .lineage = OutputLineage{source_lineage, true}};
      // The lambda holds its own copies and passes further copies to the coroutine, so nothing in
      // the running task refers to this loop's variables.
      RenderRunner runner = [partial, run = c.run]() { return stand_in_run(partial, run); };
      // finish_render gets a pointer to the reservation, which therefore has to outlive the task;
      // engine.run returns with the finished result while `output` is still in scope.
      auto finished = engine.run(finish_render(engine.context(), std::move(tail), std::move(runner), &output));
      if (c.error.empty()) {
        ASSERT_TRUE(finished.ok()) << finished.error().single_line();
        EXPECT_EQ(finished->output.path, ".marlet/artifacts/out.mp4");
        EXPECT_GT(finished->output.duration_seconds, 1.9);
        // The lineage, written under the published bytes' hash, one lossy encode further.
        const auto record = read_lineage_record(testing::read_file(lineage_record_path(
            engine.context().artifacts_dir, sha256_file(published).value())));
        ASSERT_TRUE(record.ok()) << record.error().single_line();
        EXPECT_EQ(record->source_paths, source_lineage.source_paths);
        EXPECT_EQ(record->lossy_generations.value, 1U);
        // Equal to the fixture's hash, so the bytes were published exactly as the run wrote them.
        EXPECT_EQ(record->output_sha256, sha256_file(good).value());
      } else {
        ASSERT_FALSE(finished.ok());
        // Only the beginning is compared, because FFprobe's own words or further log lines may
        // follow it.
        EXPECT_TRUE(finished.error().single_line().starts_with(c.error)) << finished.error().single_line();
        EXPECT_EQ(finished.error().kind(), c.kind);
      }
    }
    // Only a published output that passed its check carries a lineage.
    std::set<std::string> left;
    if (c.kept) left.insert("out.mp4");
    // The record's name derives from the output's hash; with an empty directory the path is the
    // bare name that the listing shows.
    if (c.error.empty()) left.insert(lineage_record_path("", sha256_file(good).value()).string());
    // Comparing whole sets also catches a leftover partial file or a lineage record written for a
    // refused output.
    EXPECT_EQ(testing::artifact_names(engine.context().artifacts_dir), left);
    if (c.kept) {
      const std::string wrote = c.run.bytes_from ? testing::read_file(*c.run.bytes_from) : c.run.bytes;
      EXPECT_EQ(testing::read_file(published), wrote);
    }
  }
}

}  // namespace
}  // namespace zuvo
