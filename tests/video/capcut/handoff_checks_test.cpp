/*
 * Checks what a render must meet before it is handed off: its report agrees with the clean and
 * styled videos, its playback speed is 1, and exactly one layer has the wanted name. Refusals are
 * compared as text, so a changed message fails here as well as a changed rule. The media cases use
 * two small builders whose defaults agree on 2 seconds and on sound, which leaves each row to
 * spell out where it departs.
 */
#include "video/capcut/handoff_checks.h"

#include <optional>

#include <gtest/gtest.h>

#include "support/float_limits.h"
#include "support/outcome_text.h"

namespace zuvo {
namespace {

using testing::status_text;

// An empty width or height leaves that dimension unset, which is not the same as zero.
MediaInfo video(std::optional<std::uint64_t> width, std::optional<std::uint64_t> height, double duration = 2.0,
                bool audio = true) {
  MediaInfo media;
  media.duration_seconds = duration;
  media.has_video = true;
  media.has_audio = audio;
  if (width) media.display_width = U64(*width);
  if (height) media.display_height = U64(*height);
  return media;
}

HandoffReport report_of(std::uint32_t width, std::uint32_t height, double input_duration = 2.0,
                        double output_duration = 2.0) {
  HandoffReport report;
  report.width = width;
  report.height = height;
  report.input_duration_seconds = input_duration;
  report.output_duration_seconds = output_duration;
  return report;
}

TEST(HandoffChecksTest, MediaAgreementCases) {
  const std::string mismatch(kHandoffMediaMismatch);
  const std::string aspect(kHandoffAspectMismatch);
  MediaInfo no_picture = video(320, 180);
  no_picture.has_video = false;
  // Shapes are compared as ratios: 3840/2160 equals 1920/1080, and 1001/1000 passes beside 1,
  // while 1.778 against 0.5625 is refused. The two durations may differ by 0.05 s but not by 0.06
  // s. A missing dimension is named only for the clean video; on the reference it counts as a
  // mismatch.
  const struct {
    const char* name;
    HandoffReport report;
    MediaInfo clean;
    MediaInfo styled;
    std::string outcome;
  } cases[] = {
      {"a larger clean video of the same shape", report_of(1920, 1080), video(3840, 2160), video(1920, 1080), "ok"},
      {"landscape against portrait", report_of(1080, 1920), video(1920, 1080), video(1080, 1920), aspect},
      {"shapes 0.001 apart pass", report_of(1000, 1000), video(1001, 1000), video(1000, 1000), "ok"},
      {"the reference 0.05 s longer", report_of(320, 180, 2.0, 2.05), video(640, 360, 2.0), video(320, 180, 2.05),
       "ok"},
      {"the reference 0.06 s longer", report_of(320, 180, 2.0, 2.06), video(640, 360, 2.0), video(320, 180, 2.06),
       mismatch},
      {"the clean video off the report's input duration", report_of(320, 180, 1.9, 2.0), video(640, 360),
       video(320, 180), mismatch},
      {"the reference off the report's output duration", report_of(320, 180, 2.0, 2.1), video(640, 360),
       video(320, 180), mismatch},
      {"a report duration that is not finite", report_of(320, 180, testing::kNan, 2.0), video(640, 360),
       video(320, 180), mismatch},
      {"audio on one side only", report_of(320, 180), video(640, 360, 2.0, true), video(320, 180, 2.0, false),
       mismatch},
      {"a reference without a picture", report_of(320, 180), video(640, 360), no_picture, mismatch},
      {"a reference of another size than the report's", report_of(640, 360), video(640, 360), video(320, 180),
       mismatch},
      {"a reference without a display size", report_of(320, 180), video(640, 360), video(std::nullopt, 180),
       mismatch},
      {"a clean video without a display width", report_of(320, 180), video(std::nullopt, 360), video(320, 180),
       "video width"},
      {"a clean video without a display height", report_of(320, 180), video(640, std::nullopt), video(320, 180),
       "video height"},
  };
  for (const auto& c : cases) EXPECT_EQ(status_text(check_handoff_media(c.report, c.clean, c.styled)), c.outcome) << c.name;
}

TEST(HandoffChecksTest, SpeedAndLayerSelection) {
  HandoffReport report;
  // A report whose speed was never set passes just as an explicit 1.0 does.
  EXPECT_EQ(status_text(check_handoff_speed(report)), "ok");
  report.playback_speed = 1.0;
  EXPECT_EQ(status_text(check_handoff_speed(report)), "ok");
  // NaN compares false with everything, so a check that only asks whether the difference is too
  // large would let it through. 0.999 shows that a near miss is not rounded to 1.
  for (double speed : {1.25, 0.999, testing::kNan}) {
    report.playback_speed = speed;
    EXPECT_EQ(status_text(check_handoff_speed(report)), kHandoffSpeedMismatch) << speed;
  }

  report.layers.resize(3);
  report.layers[0].name = "title";
  report.layers[1].name = "Words";
  report.layers[2].name = "words";
  const auto selected = select_handoff_layer(report, "words");
  ASSERT_TRUE(selected.ok());
  // The result points into report.layers, so resizing that vector would leave it dangling.
  EXPECT_EQ(*selected, &report.layers[2]);
  const auto refused = [&](std::string_view name) {
    const auto selected = select_handoff_layer(report, name);
    return selected.ok() ? std::string("selected") : selected.error().single_line();
  };
  // Names match by exact case: "WORDS" finds none of the layers. No match and two matches give the
  // same message.
  EXPECT_EQ(refused("WORDS"), kHandoffLayerNotUnique);
  report.layers[0].name = "words";
  EXPECT_EQ(refused("words"), kHandoffLayerNotUnique);
}

}  // namespace
}  // namespace zuvo
