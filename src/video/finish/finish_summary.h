// The finishing render's answer: the facts the assistant needs before it looks at the
// contact sheet, and ready arguments for video_export_artifact.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "video/args/finish_args.h"
#include "video/caption_render/caption_report.h"
#include "video/media/media_info.h"

namespace zuvo {

inline constexpr std::string_view kFinishStatus = "rendered_pending_visual_review";
inline constexpr std::string_view kFinishNextAction =
    "Open contact_sheet_path once and check text legibility, clipping and face/UI clearance. If acceptable, call "
    "video_export_artifact with export_arguments. Open individual frames only for fine text checks.";

// {placed_center, requested_center, start_seconds} of a card that placement moved; none for
// a card left where it was asked. Unlike the caption tool's summary, no end time.
std::optional<Json> caption_placement_to_value(const CaptionCueReport& cue);

// What the steps after the caption render found.
struct FinishFacts {
  std::string caption_render_path;
  std::string caption_report_path;
  std::optional<std::string> contact_sheet_path;
  std::size_t review_frame_count = 0;
  std::vector<double> review_times_seconds;
  // prepare_playback's whole result, or null without a delivery copy.
  Json delivery;
  // The delivery copy's path, else the captioned video's.
  std::string deliverable_path;
  // The probe of the delivered file.
  MediaInfo delivered;
};

// The summary object, keys in byte order; its status is always kFinishStatus.
Json finish_summary(const CaptionRenderReport& render, const FinishFacts& facts, const FinishArgs& args);

}  // namespace zuvo
