// The end every render shares: what a probe that fails after a run that exited 0 says, and
// what becomes of the output then and when the render's own check refuses it.
#include "video/render_tail/render_tail.h"

#include <gtest/gtest.h>

#include "support/artifact_listing.h"
#include "support/temp_workspace.h"
#include "video/child_runs/timed_child.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

const RenderRun kBroll{PerformanceStage::broll_render, "FFmpeg B-roll render"};

platform::ChildOutput exited_zero(const std::string& stderr_bytes) {
  return {{.code = 0, .signal = std::nullopt, .core_dumped = false}, "", platform::read_stderr(stderr_bytes)};
}

// The run answers for its output only where FFprobe ran and rejected it and the run logged
// error lines: a damaged input's decode errors come with good outputs, and a probe that could
// not start or was cancelled says nothing of the output, which stays for diagnosis unless
// the call was cancelled.
TEST(RenderTailTest, OnlyARejectedOutputOfARunWithErrorLinesIsTheRunsFailure) {
  const std::string trailer = "[error] Error writing trailer of out.mp4: File too large\n[info] size=1kB\n";
  const std::string decode_errors = "[error] [h264 @ 0x1] error while decoding MB 3 4\n[info] size=9kB\n";
  const struct {
    std::string name;
    std::string stderr_bytes;
    Error probe_failure;
    ProbeFailure judged;
    std::string message;
    // Published for diagnosis; otherwise the partial file is gone and the name stays free.
    bool kept;
  } cases[] = {
      {"rejected after a failed trailer", trailer,
       Error("ffprobe could not inspect out.mp4: moov atom not found", ErrorKind::unreadable_media),
       ProbeFailure::run_failed, "FFmpeg B-roll render failed: Error writing trailer of out.mp4: File too large | size=1kB",
       false},
      {"FFprobe that could not start", decode_errors, Error("failed to launch ffprobe", ErrorKind::not_found),
       ProbeFailure::unexplained, "failed to launch ffprobe", true},
      {"an answer that does not read", decode_errors, Error("ffprobe returned invalid duration", ErrorKind::invalid_input),
       ProbeFailure::unexplained, "ffprobe returned invalid duration", true},
      {"another failure after a failed trailer", trailer, Error("moov atom not found", ErrorKind::other),
       ProbeFailure::unexplained, "moov atom not found", true},
      {"rejected without error lines", "[info] size=1kB\n",
       Error("ffprobe could not inspect out.mp4: moov atom not found", ErrorKind::unreadable_media),
       ProbeFailure::unexplained, "ffprobe could not inspect out.mp4: moov atom not found", true},
      {"cancelled", trailer, Error("child process cancelled", ErrorKind::cancelled), ProbeFailure::cancelled,
       "child process cancelled", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::ChildOutput ran = exited_zero(c.stderr_bytes);
    EXPECT_EQ(judge_probe_failure(ran, c.probe_failure), c.judged);
    testing::TempWorkspace workspace;
    {
      auto output = reserve_artifact_in(workspace.root(), "out.mp4", "mp4").value();
      const fs::path partial = output.create_partial().value();
      testing::write_file(partial, "the render's bytes");
      const Error failure = output_probe_failure(output, ran, c.probe_failure, kBroll);
      EXPECT_EQ(failure.single_line(), c.message);
      EXPECT_EQ(failure.kind() == ErrorKind::cancelled, c.probe_failure.kind() == ErrorKind::cancelled);
    }
    EXPECT_EQ(testing::file_names(workspace.root()), c.kept ? std::set<std::string>{"out.mp4"} : std::set<std::string>{});
    if (c.kept) {
      EXPECT_EQ(testing::read_file(workspace.path("out.mp4")), "the render's bytes");
    }
  }
}

// A render names its run's failures; where it says them otherwise, its own words stand.
TEST(RenderTailTest, ARunFailsInTheWordsItsRenderGives) {
  const platform::ChildOutput failed{{.code = 1, .signal = std::nullopt, .core_dumped = false}, "",
                                     platform::read_stderr("[error] Invalid argument\n")};
  EXPECT_EQ(kBroll.failed(failed).single_line(), "FFmpeg B-roll render failed: Invalid argument");
  RenderRun frames{PerformanceStage::frame_extraction, "ffmpeg frame extraction"};
  frames.failure = [](const platform::ChildOutput& ran) {
    return Error("frame extraction failed at 1.5 seconds: " + stderr_excerpt(ran.stderr_lines));
  };
  EXPECT_EQ(frames.failed(failed).single_line(), "frame extraction failed at 1.5 seconds: Invalid argument");
  EXPECT_FALSE(refused_unless_ok({}));
  const auto refused = refused_unless_ok(Error("rendered output has no audio stream"));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->error.single_line(), "rendered output has no audio stream");
  EXPECT_FALSE(refused->keep_for_diagnosis);
}

}  // namespace
}  // namespace zuvo
