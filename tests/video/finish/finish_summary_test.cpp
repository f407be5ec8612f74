/*
 * Checks the JSON summary of a finishing render without rendering anything. A hand-built caption
 * report is combined with facts about the delivered file and the caller's arguments, and
 * finish_summary turns the three into one object. The report mixes cues that the summary treats
 * differently, so its counts and lists can be checked against known cues. The second test compares
 * the whole object first, then changes the same facts and arguments to reach the values that may
 * be missing.
 */
#include "video/finish/finish_summary.h"

#include <cmath>

#include <gtest/gtest.h>

namespace zuvo {
namespace {

// Typography and placement_adjusted stay unset, which the summary takes as a cue drawn as asked.
CaptionCueReport cue_at(double start, double end, std::string text) {
  CaptionCueReport cue;
  cue.start_seconds = start;
  cue.end_seconds = end;
  cue.text = std::move(text);
  return cue;
}

// A render of a gradient card and three cues: one shrunk, one moved, one as asked.
CaptionRenderReport rendered() {
  CaptionRenderReport render;
  render.face_safe = true;
  render.encoder = {"libx264", false, std::string("software encoding requested")};
  // The gradient card has no text but is a cue like the others, so cue_count is 4 with three
  // captions.
  render.cues.push_back(cue_at(0.0, 3.0, ""));
  render.cues.push_back(cue_at(0.0, 1.0, "HELLO"));
  render.cues.back().typography.emplace();
  render.cues.back().typography->auto_shrunk = true;
  render.cues.push_back(cue_at(1.0, 2.0, "THERE"));
  // Typography is present here without auto_shrunk being set. The shrunk count must go by the
  // flag, not by typography being there, and stays 1.
  render.cues.back().typography.emplace();
  // The requested centre comes first and the placed one second; swapping them would report the
  // move backwards.
  render.cues.back().placement_adjusted = PlacementAdjustment{{0.5, 0.85}, {0.5, 0.25}, "avoid region"};
  render.cues.push_back(cue_at(2.0, 3.0, "BYE"));
  return render;
}

TEST(FinishSummaryTest, MovedCuesCarryTheirStartAndBothCentres) {
  const auto render = rendered();
  // A cue that was not moved gives no value at all, not an object with empty centres.
  EXPECT_FALSE(caption_placement_to_value(render.cues[1]).has_value());
  EXPECT_EQ(caption_placement_to_value(render.cues[2]),
            Json::parse(R"({"placed_center":[0.5,0.25],"requested_center":[0.5,0.85],"start_seconds":1.0})"));
}

TEST(FinishSummaryTest, WithoutADeliveryCopyTheRenderIsDelivered) {
  FinishFacts facts;
  facts.caption_render_path = ".marlet/artifacts/final.mp4";
  facts.caption_report_path = ".marlet/artifacts/final-caption-report.json";
  facts.contact_sheet_path = ".marlet/artifacts/final-review-sheet.png";
  facts.review_frame_count = 3;
  facts.review_times_seconds = {0.5, 1.5, 2.5};
  facts.delivery = nullptr;
  facts.deliverable_path = facts.caption_render_path;
  facts.delivered.duration_seconds = 3.0;
  facts.delivered.has_audio = true;
  facts.delivered.width = U64(320);
  facts.delivered.height = U64(180);
  facts.delivered.frame_rate = "25/1";
  FinishArgs args;
  args.source_path = "media/talk.mp4";

  // Compared as parsed JSON: key order and spacing do not matter, but an extra or absent key
  // fails.
  EXPECT_EQ(finish_summary(rendered(), facts, args), Json::parse(R"({
    "auto_shrunk_cue_count": 1,
    "caption_render_path": ".marlet/artifacts/final.mp4",
    "caption_report_path": ".marlet/artifacts/final-caption-report.json",
    "contact_sheet_path": ".marlet/artifacts/final-review-sheet.png",
    "cue_count": 4,
    "deliverable_path": ".marlet/artifacts/final.mp4",
    "delivery": null,
    "duration_seconds": 3.0,
    "encoder": {"codec": "libx264", "hardware_accelerated": false, "fallback_reason": "software encoding requested"},
    "export_arguments": {"artifact_path": ".marlet/artifacts/final.mp4", "source_path": "media/talk.mp4",
                         "output_name": null, "destination_directory": null},
    "face_safe": true,
    "frame_rate": "25/1",
    "has_audio": true,
    "height": 180,
    "next_action": "Open contact_sheet_path once and check text legibility, clipping and face/UI clearance. If acceptable, call video_export_artifact with export_arguments. Open individual frames only for fine text checks.",
    "placement_adjusted_cues": [{"placed_center": [0.5, 0.25], "requested_center": [0.5, 0.85], "start_seconds": 1.0}],
    "review_frame_count": 3,
    "review_times_seconds_output_clock": [0.5, 1.5, 2.5],
    "status": "rendered_pending_visual_review",
    "width": 320
  })"));

  // Given export names pass through; unknown sizes and an unmeasured duration are null.
  args.export_output_name = "final-cut.mp4";
  args.export_destination_directory = "exports";
  // A fresh MediaInfo clears the sizes and the frame rate; the duration is then set to NaN, the
  // mark of an unmeasured one.
  facts.delivered = MediaInfo{};
  facts.delivered.duration_seconds = std::nan("");
  const Json summary = finish_summary(rendered(), facts, args);
  EXPECT_EQ(summary["export_arguments"]["output_name"], "final-cut.mp4");
  EXPECT_EQ(summary["export_arguments"]["destination_directory"], "exports");
  for (const char* key : {"duration_seconds", "frame_rate", "height", "width"}) EXPECT_EQ(summary[key], nullptr) << key;
}

}  // namespace
}  // namespace zuvo
