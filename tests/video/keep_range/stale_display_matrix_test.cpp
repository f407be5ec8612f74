// The display-matrix repair replaces a checked output only with a copy FFprobe reads.
#include "video/keep_range/stale_display_matrix.h"

#include <gtest/gtest.h>

#include "support/artifact_listing.h"
#include "support/ffmpeg_standin.h"
#include "support/media_fixtures.h"
#include "support/stub_program.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "video/media/media_probe.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

class StaleDisplayMatrixTest : public ::testing::Test {
 protected:
  // An output of this call's that carries the input's 90-degree matrix.
  fs::path rotated_output() {
    return testing::copy_media_fixture(testing::Media::rotated_video, workspace_.path("out"), "render.mp4");
  }
  Result<MediaInfo> repair_with(const fs::path& ffmpeg, const fs::path& output) {
    const EngineContext context = testing::with_ffmpeg(engine_.context(), ffmpeg, AccelerationMode::software,
                                                       AccelerationMode::software, kHardwareProbeTimeout);
    return engine_.run(clear_stale_display_matrix(context, PerformanceStage::cut_render, output));
  }

  testing::TempWorkspace workspace_;
  testing::TestEngine engine_{workspace_.root()};
};

TEST_F(StaleDisplayMatrixTest, TheRepairedCopyReplacesTheOutput) {
  const fs::path output = rotated_output();
  ASSERT_TRUE(repair_with(engine_.context().tools.ffmpeg, output).ok());
  const auto probed = engine_.run(run_ffprobe(engine_.context(), "render.mp4", output));
  ASSERT_TRUE(probed.ok()) << probed.error().single_line();
  EXPECT_EQ(probed->display_rotation_degrees.value, 0);
  EXPECT_EQ(testing::file_names(output.parent_path()), std::set<std::string>{"render.mp4"});
}

// FFmpeg exits 0 when only its trailer could not be written: the checked output stays as it
// was, and the failure is told in FFmpeg's words where it logged any, else in FFprobe's.
TEST_F(StaleDisplayMatrixTest, AnUnreadableCopyLeavesTheCheckedOutputAlone) {
  const struct {
    std::string name;
    std::string logged;
    std::string message_start;
  } cases[] = {
      {"trailer", "[error] Error writing trailer of copy.mp4: No space left on device",
       "ffmpeg display matrix repair failed: Error writing trailer of copy.mp4: No space left on device"},
      {"silent", "[info] size=1kB", "ffmpeg display matrix repair wrote no readable file: ffprobe could not inspect"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path output = rotated_output();
    const std::string before = testing::read_file(output);
    // Writes a few bytes where the copy goes (its last argument), logs and exits 0.
    const fs::path ffmpeg = testing::write_stub_program(
        workspace_.path("bin-" + c.name + "/ffmpeg"),
        "for a in \"$@\"; do last=$a; done\nprintf 'not a movie' > \"$last\"\necho " + testing::shell_quoted(c.logged) +
            " >&2\nexit 0");
    const auto repaired = repair_with(ffmpeg, output);
    ASSERT_FALSE(repaired.ok());
    EXPECT_TRUE(repaired.error().single_line().starts_with(c.message_start)) << repaired.error().single_line();
    EXPECT_EQ(testing::read_file(output), before);
    EXPECT_EQ(testing::file_names(output.parent_path()), std::set<std::string>{"render.mp4"});
    fs::remove(output);
  }
}

}  // namespace
}  // namespace zuvo
