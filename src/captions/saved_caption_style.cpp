/*
 * Writes a caption style to a new JSON artifact, and later lays a layer's own settings over such a
 * file. Both directions share the caption_style_to_value conversion and the same width check:
 * saving runs it before anything is reserved, loading runs it on the merged result.
 */
#include "captions/saved_caption_style.h"

#include <string>

#include "base/text.h"
#include "captions/caption_style_check.h"
#include "video/args/save_style_args.h"
#include "video/engine/engine_context.h"
#include "video/workspace/artifact_reservation.h"
#include "video/workspace/json_document.h"
#include "video/workspace/new_file_writer.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {

Result<Json> save_caption_style(const EngineContext& context, const SaveStyleArgs& args) {
  // Stored as given: the name is not trimmed.
  if (args.name.size() > kMaxCaptionStyleNameBytes || is_blank(args.name)) {
    return refusal("style name must be 1..80 bytes");
  }
  ZUVO_TRY(check_max_width_percent(args.style));
  auto reservation = ZUVO_TRY(reserve_artifact(context, args.output_name, "json"));
  const Json document = {{"name", args.name}, {"style", caption_style_to_value(args.style)}};
  ZUVO_TRY(write_new_file_synced(reservation.path(), to_pretty_json(document)));
  // Reached only after the synced write succeeded; a failed write returns above with the
  // reservation neither marked nor kept.
  reservation.mark_created();
  reservation.keep();
  return Json{{"name", args.name}, {"style_path", workspace_display_path(context.workspace_root, reservation.path())}};
}

Result<CaptionStyle> load_saved_caption_style(const std::filesystem::path& workspace_root,
                                              std::string_view style_path, const CaptionStyle& layer_style) {
  const auto path = ZUVO_TRY(resolve_in_workspace(workspace_root, style_path));
  const Saved saved = ZUVO_TRY(read_json_document_placed<Saved>(path));
  // Refused before merging, because the branches below drop only one saved unit and would let both
  // of the layer's through.
  if (layer_style.font_size && layer_style.font_size_percent) {
    return refusal("choose font_size OR legacy font_size_percent, not both");
  }
  Json merged = caption_style_to_value(saved.style);
  if (layer_style.font_size) {
    // A saved percentage with a layer font_size of 40 must merge to font_size 40 alone, not to
    // both units.
    merged.erase("font_size_percent");
  } else if (layer_style.font_size_percent) {
    merged.erase("font_size");
  }
  const Json own = caption_style_to_value(layer_style);
  for (const auto& [key, value] : own.items()) {
    // Null counts as unset, so the saved value stays.
    if (!value.is_null()) merged[key] = value;
  }
  CaptionStyle style = ZUVO_TRY(caption_style_from_value(merged));
  ZUVO_TRY(check_max_width_percent(style));
  return style;
}

}  // namespace zuvo
