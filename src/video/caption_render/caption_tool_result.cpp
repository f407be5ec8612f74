/*
 * Builds the tool's answer from the report's own JSON, so a member added there appears here too.
 * The full form returns early; the summary first takes what it needs from the cues, then drops the
 * bulky members and lists their names.
 */
#include "video/caption_render/caption_tool_result.h"

#include <array>
#include <string_view>

#include "base/record.h"
#include "video/encoding/encoder_selection.h"

namespace zuvo {
namespace {

// Used twice, to erase the members and to name them in details_in_report, so the two cannot
// differ.
constexpr std::array<std::string_view, 5> kCaptionDetailsInReport = {"creative_prompt", "cues", "layers",
                                                                      "source_layers", "source_audio_effects"};

// The summary's trace of each moved card: its window and both centres, not the reason.
Json placement_adjusted_cues_value(const Json& cues) {
  Json out = Json::array();
  for (const Json& cue : cues) {
    if (!cue.contains("placement_adjusted")) continue;
    const Json& adjustment = cue["placement_adjusted"];
    out.push_back({{"end_seconds", cue["end_seconds"]},
                   {"placed_center", adjustment["placed_center"]},
                   {"requested_center", adjustment["requested_center"]},
                   {"start_seconds", cue["start_seconds"]}});
  }
  return out;
}

}  // namespace

Json caption_tool_result_value(const CaptionRenderReport& report, CaptionResponseDetail detail) {
  // The report's own writers, so the two forms cannot drift from the file.
  Json out = to_generic_value(caption_report_json(report));
  out["acceleration"].erase("encoder");
  out["encoder"] = encoder_choice_to_value(report.encoder);
  if (detail == CaptionResponseDetail::full) return out;

  std::size_t shrunk = 0;
  // Adds 0 or 1 per cue; a cue without typography counts as 0.
  for (const auto& cue : report.cues) shrunk += cue.typography && cue.typography->auto_shrunk;
  // Must run before the loop below, which erases the cues it reads.
  Json adjusted = placement_adjusted_cues_value(out["cues"]);
  for (std::string_view name : kCaptionDetailsInReport) out.erase(std::string(name));
  out["response_detail"] = std::string(enum_word(CaptionResponseDetail::summary));
  out["details_in_report"] = Json::array();
  for (std::string_view name : kCaptionDetailsInReport) out["details_in_report"].push_back(name);
  out["placement_adjusted_cues"] = std::move(adjusted);
  out["auto_shrunk_cue_count"] = shrunk;
  return out;
}

}  // namespace zuvo
