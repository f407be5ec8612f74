/*
 * Builds the finishing render's JSON answer from three sources: the caption report, the facts
 * gathered after it, and the caller's arguments. One pass over the cues collects the shrink count
 * and the moved placements before the object is filled. The picture, duration and audio fields
 * come from the probe of the delivered file, not from the caption report. Optional values become
 * null instead of being left out, so the set of keys stays the same.
 */
#include "video/finish/finish_summary.h"

#include "video/encoding/encoder_selection.h"

namespace zuvo {
namespace {

template <class T>
Json value_or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

Json optional_size_value(const std::optional<U64>& size) { return size ? Json(size->value) : Json(nullptr); }

}  // namespace

std::optional<Json> caption_placement_to_value(const CaptionCueReport& cue) {
  // Tested before the dereference below; the empty result lets the caller leave the card out of
  // its list.
  if (!cue.placement_adjusted) return std::nullopt;
  const PlacementAdjustment& moved = *cue.placement_adjusted;
  return Json{{"placed_center", moved.placed_center},
              {"requested_center", moved.requested_center},
              {"start_seconds", finite_or_null(cue.start_seconds)}};
}

Json finish_summary(const CaptionRenderReport& render, const FinishFacts& facts, const FinishArgs& args) {
  std::size_t shrunk = 0;
  Json adjusted = Json::array();
  for (const auto& cue : render.cues) {
    // Adds the condition as 0 or 1; a cue without typography counts as 0.
    shrunk += cue.typography && cue.typography->auto_shrunk;
    if (auto placement = caption_placement_to_value(cue)) adjusted.push_back(std::move(*placement));
  }
  Json out = Json::object();
  out["auto_shrunk_cue_count"] = shrunk;
  out["caption_render_path"] = facts.caption_render_path;
  out["caption_report_path"] = facts.caption_report_path;
  out["contact_sheet_path"] = value_or_null(facts.contact_sheet_path);
  out["cue_count"] = render.cues.size();
  out["deliverable_path"] = facts.deliverable_path;
  out["delivery"] = facts.delivery;
  out["duration_seconds"] = finite_or_null(facts.delivered.duration_seconds);
  out["encoder"] = encoder_choice_to_value(render.encoder);
  // The artifact is the delivery copy when one was made, while source_path is still the caller's
  // original input. An export name or directory that was not given is passed on as null.
  out["export_arguments"] = {{"artifact_path", facts.deliverable_path},
                             {"source_path", args.source_path},
                             {"output_name", value_or_null(args.export_output_name)},
                             {"destination_directory", value_or_null(args.export_destination_directory)}};
  out["face_safe"] = render.face_safe;
  out["frame_rate"] = value_or_null(facts.delivered.frame_rate);
  out["has_audio"] = facts.delivered.has_audio;
  out["height"] = optional_size_value(facts.delivered.height);
  out["next_action"] = kFinishNextAction;
  out["placement_adjusted_cues"] = std::move(adjusted);
  out["review_frame_count"] = facts.review_frame_count;
  out["review_times_seconds_output_clock"] = facts.review_times_seconds;
  out["status"] = kFinishStatus;
  out["width"] = optional_size_value(facts.delivered.width);
  return out;
}

}  // namespace zuvo
