// The caption render's log file holds FFmpeg's standard error as FFmpeg writes it without
// the level tags the engine asks for.
#include "video/caption_render/caption_stderr_log.h"

#include <gtest/gtest.h>

#include "platform/log_level_tag.h"
#include "support/temp_workspace.h"
#include "video/child_runs/timed_child.h"
#include "video/ffmpeg/log_level.h"
#include "video/performance/report_fixture.h"

namespace zuvo {
namespace {

TEST(CaptionStderrLogTest, TheLogHoldsFfmpegsLinesWithoutLevelTags) {
  testing::TempWorkspace folder;
  testing::ReportFixture f;
  const auto report = f.start();
  ASSERT_TRUE(report);
  auto log = CaptionStderrLog::create_in(folder.root());
  ASSERT_TRUE(log.ok()) << log.error().single_line();
  const std::string missing = folder.path("missing.mp4").string();
  platform::ChildCommand command;
  command.program = "ffmpeg";
  command.args = {"-hide_banner", "-nostdin"};
  // Debug level gives plenty of lines from a run that fails at once, so the loop at the end has
  // more than the error to examine.
  append_ffmpeg_log_level(command.args, FfmpegLogLevel::debug);
  command.args.insert(command.args.end(), {"-i", missing, "-f", "null", "-"});
  // Has to happen before the child starts, since the command carries the place its standard error
  // goes to.
  log->attach(command);
  Runtime runtime(2);
  const auto ran = runtime.block_on(run_timed_child(report, PerformanceStage::caption_render, command));
  ASSERT_TRUE(ran.ok()) << ran.error().single_line();
  // Two kinds of outcome: the child ran to its end, which `ran.ok()` states, and it then failed
  // because the input does not exist.
  ASSERT_FALSE(ran->exit.success());
  // The excerpt opens with the error, although debug lines came before it.
  EXPECT_TRUE(stderr_excerpt(ran->stderr_lines).starts_with(missing + ": No such file or directory"))
      << stderr_excerpt(ran->stderr_lines);

  const auto target = folder.path("clip-ffmpeg-stderr.log");
  // Publishing consumes the log, so `log` must not be used after this line.
  const auto published = std::move(*log).publish(target);
  ASSERT_TRUE(published.ok()) << published.error().single_line();
  const std::string text = testing::read_file(target);
  EXPECT_TRUE(text.starts_with("Splitting the commandline.\n")) << text;
  // The newline on both sides proves that the line is complete and that no tag stands before the
  // path.
  EXPECT_NE(text.find("\n" + missing + ": No such file or directory\n"), std::string::npos) << text;
  std::size_t from = 0;
  while (from < text.size()) {
    // Lines may end in a carriage return as well as a newline. The terminator stays with its line,
    // and a last piece without one runs to the end of the text.
    const auto end = text.find_first_of("\r\n", from);
    const std::size_t size = end == std::string::npos ? std::string::npos : end + 1 - from;
    const std::string_view line = std::string_view(text).substr(from, size);
    EXPECT_NE(platform::read_level_tag(line).found, platform::LevelTag::Found::tag) << line;
    from = end == std::string::npos ? text.size() : end + 1;
  }
}

}  // namespace
}  // namespace zuvo
