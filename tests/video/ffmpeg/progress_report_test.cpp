/*
 * Checks that the time reached is read from the last progress report in ffmpeg's stderr, where
 * updates end in carriage returns and other lines may follow the closing one. NaN means no usable
 * report, which is kept apart from 0, a report whose time is N/A.
 */
#include "video/ffmpeg/progress_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace zuvo {
namespace {

TEST(ProgressReportTest, TheLastReportLineGivesTheTimeReached) {
  // The clock is summed to seconds, so 01:02:03.50 is 3600 + 120 + 3.5 = 3723.5, and a leading
  // minus applies to the whole of it.
  const struct {
    const char* what;
    std::string stderr_bytes;
    double seconds;  // NaN: no report
  } cases[] = {
      {"a picture run, the closing line after carriage-return updates",
       "Input #0, mov\r\nframe=   10 fps=0.0 q=-0.0 size=N/A time=00:00:00.40 bitrate=N/A speed=1x    \r"
       "frame=   51 fps=0.0 q=-0.0 Lsize=N/A time=00:00:02.04 bitrate=N/A speed=3.1x    \n"
       "video:0kB audio:0kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: unknown\n",
       2.04},
      {"a sound run, hours and minutes counted",
       "size=N/A time=01:02:03.50 bitrate=N/A speed=60x    \n", 3723.5},
      {"nothing written", "frame=    0 fps=0.0 q=0.0 Lsize=N/A time=N/A bitrate=N/A speed=N/A    \n", 0},
      {"still before the start", "size=N/A time=-00:00:00.02 bitrate=N/A speed=N/A    \r", -0.02},
      {"a title that looks like a report is no report",
       "  Metadata:\n    title           : frame= time=00:09:00.00\n", NAN},
      {"no report at all", "[mov,mp4 @ 0x1] stream 1, offset 0x19e2f: partial file\n", NAN},
      {"a report whose time is no clock", "size=N/A time=00:02 bitrate=N/A\n", NAN},
  };
  for (const auto& c : cases) {
    const double seconds = final_progress_seconds(c.stderr_bytes);
    // NaN equals nothing, itself included, so it needs its own branch.
    if (std::isnan(c.seconds)) {
      EXPECT_TRUE(std::isnan(seconds)) << c.what << ": " << seconds;
    } else {
      EXPECT_NEAR(seconds, c.seconds, 1e-9) << c.what;
    }
  }
}

}  // namespace
}  // namespace zuvo
