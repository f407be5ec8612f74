/*
 * Checks how per-input decoder choices and FFmpeg's standard error become one acceleration report,
 * and how that report is written as JSON. The comparisons are on exact text, so key order is part
 * of what is held fixed. The last test takes the backend names through writing, display and
 * reading back.
 */
#include "video/acceleration/acceleration_report.h"

#include <gtest/gtest.h>

namespace zuvo {
namespace {

TEST(AccelerationReportTest, RecordAndGenericForms) {
  const AccelerationReport report = build_acceleration_report(
      {InputAcceleration{"clips/a.mp4", AccelerationBackend::cpu, "hardware decode probe timed out"},
       InputAcceleration{"clips/b.mp4", AccelerationBackend::videotoolbox, std::nullopt}},
      "noise\n[h264 @ 0x1] Format videotoolbox_vld chosen by get_format().\n");
  // The record form keeps its declared field order, and an absent fallback reason is written as
  // null, not left out.
  EXPECT_EQ(to_compact_json(acceleration_report_json(report)),
            R"({"inputs":[{"input_path":"clips/a.mp4","backend":"cpu","fallback_reason":"hardware decode probe timed out"},)"
            R"({"input_path":"clips/b.mp4","backend":"videotoolbox","fallback_reason":null}],)"
            R"("hardware_decode_observed":true,"video_filters":"cpu","audio_processing":"cpu"})");
  // A key set beforehand shows that the report is added to the object under `acceleration` without
  // disturbing what is already there.
  Json result = Json::object();
  result["zz"] = 1;
  acceleration_report_value(result, report);
  // The same report as a plain JSON value comes out with its keys sorted, at the inner levels too.
  EXPECT_EQ(to_compact_json(result["acceleration"]),
            R"({"audio_processing":"cpu","hardware_decode_observed":true,"inputs":[)"
            R"({"backend":"cpu","fallback_reason":"hardware decode probe timed out","input_path":"clips/a.mp4"},)"
            R"({"backend":"videotoolbox","fallback_reason":null,"input_path":"clips/b.mp4"}],"video_filters":"cpu"})");
  EXPECT_EQ(result["zz"], 1);
}

TEST(AccelerationReportTest, RenderWithoutEvidenceAndTheAudioOnlyReport) {
  // Both words of the mark are present but a line break parts them, so they do not count as
  // evidence.
  EXPECT_FALSE(build_acceleration_report({}, "Format videotoolbox_vld\nchosen by get_format").hardware_decode_observed);
  // Invalid UTF-8 around the mark does not hide it.
  EXPECT_TRUE(build_acceleration_report({}, "\xff\xfe pix_fmt: videotoolbox_vld").hardware_decode_observed);
  EXPECT_EQ(to_compact_json(acceleration_report_json(audio_only_acceleration_report())),
            R"({"inputs":[],"hardware_decode_observed":false,"video_filters":"not_required","audio_processing":"cpu"})");
}

TEST(AccelerationReportTest, BackendNames) {
  const struct {
    AccelerationBackend backend;
    const char* json;
    const char* display;
  } cases[] = {
      {AccelerationBackend::cpu, "cpu", "Cpu"},
      {AccelerationBackend::videotoolbox, "videotoolbox", "Videotoolbox"},
      {AccelerationBackend::metal, "metal", "Metal"},
      {AccelerationBackend::gpu, "gpu", "Gpu"},
      {AccelerationBackend::unverified, "unverified", "Unverified"},
      {AccelerationBackend::not_required, "not_required", "NotRequired"},
  };
  // Each row goes out as its JSON word and back again, so a backend whose writer and reader
  // disagree fails here.
  for (const auto& c : cases) {
    EXPECT_EQ(acceleration_backend_value(c.backend), c.json);
    EXPECT_EQ(acceleration_backend_display_name(c.backend), c.display);
    const auto back = parse_acceleration_backend(Json(c.json));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, c.backend);
  }
  const auto unknown = parse_acceleration_backend(Json("cuda"));
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().single_line(),
            "unknown variant `cuda`, expected one of `cpu`, `videotoolbox`, `metal`, `gpu`, `unverified`, "
            "`not_required`");
}

}  // namespace
}  // namespace zuvo
