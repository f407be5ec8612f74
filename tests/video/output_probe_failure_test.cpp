// What a render whose FFmpeg exited 0 makes of its output's failed probe.
#include "video/output_probe_failure.h"

#include <gtest/gtest.h>

#include "support/artifact_listing.h"
#include "support/temp_workspace.h"
#include "video/timed_child.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

// Every row has a run that exited 0. The render's own failure replaces the probe's only when the
// probe error is unreadable_media and the run left an error line; the other rows hand the probe's
// error back word for word.
TEST(OutputProbeFailureTest, OnlyARejectedOutputOfARunWithErrorLinesIsTheRunsFailure) {
  const std::string trailer = "[error] Error writing trailer of out.mp4: File too large\n[info] size=1kB\n";
  // A damaged input's decode errors come with a good output.
  const std::string decode_errors = "[error] [h264 @ 0x1] error while decoding MB 3 4\n[info] size=9kB\n";
  const struct {
    std::string name;
    std::string stderr_bytes;
    Error probe_failure;
    std::string message;
    // Published for diagnosis; otherwise the partial file is gone and the name stays free.
    bool kept;
  } cases[] = {
      {"rejected after a failed trailer", trailer,
       Error("ffprobe could not inspect out.mp4: moov atom not found", ErrorKind::unreadable_media),
       "FFmpeg B-roll render failed: Error writing trailer of out.mp4: File too large | size=1kB", false},
      {"FFprobe that could not start", decode_errors, Error("failed to launch ffprobe", ErrorKind::not_found),
       "failed to launch ffprobe", true},
      {"an answer that does not read", decode_errors,
       Error("ffprobe returned invalid duration", ErrorKind::invalid_input), "ffprobe returned invalid duration", true},
      {"rejected without error lines", "[info] size=1kB\n",
       Error("ffprobe could not inspect out.mp4: moov atom not found", ErrorKind::unreadable_media),
       "ffprobe could not inspect out.mp4: moov atom not found", true},
      {"cancelled", trailer, Error("child process cancelled", ErrorKind::cancelled), "child process cancelled", false},
  };
  // Each row gets a workspace of its own, since some rows leave out.mp4 behind and its name would
  // then be taken.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempWorkspace workspace;
    {
      // The inner scope ends the reservation before the folder is listed, so the names checked
      // below are what remains after its destructor has run.
      auto output = reserve_artifact_in(workspace.root(), "out.mp4", "mp4").value();
      const fs::path partial = output.create_partial().value();
      testing::write_file(partial, "the render's bytes");
      const platform::ChildOutput ran{{.code = 0, .signal = std::nullopt, .core_dumped = false}, "",
                                      platform::read_stderr(c.stderr_bytes)};
      // The render's error comes in as a callable, so its text is built from the run's stderr
      // lines only if it is asked for.
      const Error failure = output_probe_failure(output, ran, c.probe_failure, [&] {
        return Error("FFmpeg B-roll render failed: " + stderr_excerpt(ran.stderr_lines));
      });
      EXPECT_EQ(failure.single_line(), c.message);
      // Only cancellation has to carry over, as a replaced error may have another kind than the
      // probe's.
      EXPECT_EQ(failure.kind() == ErrorKind::cancelled, c.probe_failure.kind() == ErrorKind::cancelled);
    }
    const auto names = testing::file_names(workspace.root());
    // The whole set of names is compared, so a partial file left under another name fails the row
    // as well.
    EXPECT_EQ(names, c.kept ? std::set<std::string>{"out.mp4"} : std::set<std::string>{});
    if (c.kept) {
      EXPECT_EQ(testing::read_file(workspace.path("out.mp4")), "the render's bytes");
    }
  }
}

}  // namespace
}  // namespace zuvo
