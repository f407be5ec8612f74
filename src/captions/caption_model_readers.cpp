/*
 * Gives caption models two ways in from JSON. The _from_value functions pass an already parsed
 * value to the Codec of the exact result type, while the _from_json functions pass raw text to
 * read_record_text. Neither adds checks of its own, so a reader's failure reaches the caller
 * unchanged in the Result.
 */
#include "captions/caption_model_readers.h"

#include "base/record.h"

namespace zuvo {

Result<std::vector<CaptionLayer>> caption_layer_from_value(const Json& layers) {
  return Codec<std::vector<CaptionLayer>>::read(layers);
}

Result<std::vector<CaptionCue>> caption_cues_from_value(const Json& cues) {
  return Codec<std::vector<CaptionCue>>::read(cues);
}

// Reading through the optional's Codec, not TextCenter's own, is what lets null through.
Result<std::optional<TextCenter>> text_center_from_value(const Json& center) {
  return Codec<std::optional<TextCenter>>::read(center);
}

Result<std::vector<AvoidRegion>> avoid_regions_from_value(const Json& regions) {
  return Codec<std::vector<AvoidRegion>>::read(regions);
}

Result<std::optional<BottomGradient>> bottom_gradient_from_value(const Json& gradient) {
  return Codec<std::optional<BottomGradient>>::read(gradient);
}

Result<CaptionLayer> caption_layer_from_json(std::string_view text) { return read_record_text<CaptionLayer>(text); }

Result<CaptionCue> caption_cue_from_json(std::string_view text) { return read_record_text<CaptionCue>(text); }

Result<TextCenter> text_center_from_json(std::string_view text) { return read_record_text<TextCenter>(text); }

Result<BottomGradient> bottom_gradient_from_json(std::string_view text) {
  return read_record_text<BottomGradient>(text);
}

}  // namespace zuvo
