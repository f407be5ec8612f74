// The audition sample's context window and the FFmpeg command that cuts it.
#include "video/audio_review/audition_samples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zuvo {
namespace {

TEST(AuditionSamplesTest, ContextWindows) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double start, end, duration;
    double window_start, window_end;
  } cases[] = {
      {0, 0.2, 60, 0, 3},            // at the very start
      {59.5, 59.9, 60, 57, 60},      // near the end: the window keeps 3 s
      {10, 12, 60, 9.25, 12.75},     // a long candidate widens the window
      {5, 5.4, 10, 3.7, 6.7},        // centred
      {1, 1.5, 2, 0, 2},             // a source shorter than 3 s
      {1, 1.5, nan, 0, 3},           // an unknown duration is passed over (max(NaN - 3, 0) is 0)
  };
  for (const auto& c : cases) {
    const ClipRange window = audition_context_window({c.start, c.end, "e"}, c.duration);
    EXPECT_NEAR(window.start_seconds, c.window_start, 1e-12) << c.start << " " << c.end << " " << c.duration;
    EXPECT_NEAR(window.end_seconds, c.window_end, 1e-12) << c.start << " " << c.end << " " << c.duration;
  }
}

TEST(AuditionSamplesTest, CutCommandWritesPlainShortestTimes) {
  EXPECT_EQ(audition_sample_args("/w/a.mp4", {9.25, 12}, "/w/.marlet/artifacts/x.wav"),
            (std::vector<std::string>{"-nostdin", "-v", "error", "-i", "/w/a.mp4", "-vn", "-af",
                                      "atrim=start=9.25:end=12,asetpts=PTS-STARTPTS", "-c:a", "pcm_s24le", "-y",
                                      "/w/.marlet/artifacts/x.wav"}));
  EXPECT_EQ(audition_sample_args("a", {0.0000001, 3.1}, "o")[7], "atrim=start=0.0000001:end=3.1,asetpts=PTS-STARTPTS");
  EXPECT_EQ(review_event_id(12), "inhale-12");
}

}  // namespace
}  // namespace zuvo
