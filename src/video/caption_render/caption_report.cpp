/*
 * Writes a finished caption render's report as ordered JSON and then as text. The top-level writer
 * fills one object and calls smaller writers for cues, typography and placement. Members appear in
 * the order they are assigned, so moving a statement changes the file. An absent value is either
 * left out or written as null, depending on the member, and readers rely on which.
 */
#include "video/caption_render/caption_report.h"

#include "captions/caption_field_writers.h"
#include "video/encoding/encoder_selection.h"

namespace zuvo {
namespace {

// The sizes are 32-bit floats: their shortest form, not the widened double's.
OrderedJson typography_json(const CaptionTypography& typography) {
  // The first two sizes are left out when the typography does not carry them; the other four
  // members are always written.
  OrderedJson out = OrderedJson::object();
  if (typography.font_size) out["font_size"] = font_size_value(typography.font_size);
  if (typography.target_capital_height_px) {
    // Widened to a double, a float of 0.1 would print as 0.10000000149011612.
    out["target_capital_height_px"] = json_f32(*typography.target_capital_height_px);
  }
  out["requested_font_px"] = json_f32(typography.requested_font_px);
  out["rendered_font_px"] = json_f32(typography.rendered_font_px);
  out["capital_height_px"] = json_f32(typography.capital_height_px);
  out["auto_shrunk"] = typography.auto_shrunk;
  return out;
}

OrderedJson centre_json(const std::array<double, 2>& centre) {
  // Each coordinate is tested by itself, so the array keeps two entries even when one of them
  // becomes null.
  return OrderedJson::array({finite_or_null<OrderedJson>(centre[0]), finite_or_null<OrderedJson>(centre[1])});
}

OrderedJson placement_adjustment_json(const PlacementAdjustment& adjustment) {
  OrderedJson out = OrderedJson::object();
  out["requested_center"] = centre_json(adjustment.requested_center);
  out["placed_center"] = centre_json(adjustment.placed_center);
  out["reason"] = adjustment.reason;
  return out;
}

}  // namespace

OrderedJson caption_cue_report_json(const CaptionCueReport& cue) {
  OrderedJson out = OrderedJson::object();
  // The key stays with a null value when a card has no typography.
  out["typography"] = cue.typography ? typography_json(*cue.typography) : OrderedJson(nullptr);
  out["start_seconds"] = cue.start_seconds;
  out["end_seconds"] = cue.end_seconds;
  out["text"] = cue.text;
  out["text_color"] = cue.text_color;
  out["position"] = caption_position_value(cue.position);
  write_rect_json(out, "bounds", cue.bounds);
  // Left out for a card that was not moved; the tool's summary finds moved cards by the presence
  // of this key.
  if (cue.placement_adjusted) out["placement_adjusted"] = placement_adjustment_json(*cue.placement_adjusted);
  return out;
}

OrderedJson caption_report_json(const CaptionRenderReport& report) {
  OrderedJson out = OrderedJson::object();
  // Absence means speed 1. The source layers and effects below are likewise left out when the
  // report does not hold them.
  if (report.playback_speed != 1.0) out["playback_speed"] = report.playback_speed;
  if (report.source_layers) out["source_layers"] = caption_layers_value(*report.source_layers);
  if (report.source_audio_effects) out["source_audio_effects"] = audio_effects_value(*report.source_audio_effects);
  out["audio_effects"] = audio_effects_value(report.audio_effects);
  OrderedJson acceleration = acceleration_report_json(report.acceleration);
  // The encoder is added after the acceleration's own members, and the tool result takes it out
  // again to place it at the top level.
  acceleration["encoder"] = encoder_report_json(report.encoder);
  out["acceleration"] = std::move(acceleration);
  out["input_path"] = report.input_path;
  out["output_path"] = report.output_path;
  out["report_path"] = report.report_path;
  out["creative_prompt"] = report.creative_prompt;
  out["input_duration_seconds"] = report.input_duration_seconds;
  out["output_duration_seconds"] = report.output_duration_seconds;
  // Taken from the list itself, so the count cannot disagree with the cues written below.
  out["cue_count"] = static_cast<std::uint64_t>(report.cues.size());
  out["avoid_region_count"] = report.avoid_region_count;
  out["face_safe"] = report.face_safe;
  out["width"] = report.width;
  out["height"] = report.height;
  OrderedJson cues = OrderedJson::array();
  for (const auto& cue : report.cues) cues.push_back(caption_cue_report_json(cue));
  out["cues"] = std::move(cues);
  out["layers"] = caption_layers_value(report.layers);
  out["bottom_gradient"] = bottom_gradient_value(report.bottom_gradient);
  // Null when no canvas was requested; the width and height above still give the output's size.
  out["canvas"] = report.canvas ? write_record(*report.canvas) : OrderedJson(nullptr);
  return out;
}

std::string write_creative_render_report(const CaptionRenderReport& report) {
  return to_pretty_json(caption_report_json(report));
}

}  // namespace zuvo
