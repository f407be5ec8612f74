/*
 * Turns parts of the caption model into ordered JSON values by two routes: a single record goes
 * through `write_record`, while a vector or optional goes through the `Codec` of its whole type,
 * which covers the list or the unset case.
 */
#include "captions/caption_field_writers.h"

#include <string>

#include "base/record.h"

namespace zuvo {

// Each writer is the record table's own: the documents cannot disagree with the readers.
OrderedJson caption_layers_value(const std::vector<CaptionLayer>& layers) {
  return Codec<std::vector<CaptionLayer>>::write(layers);
}

OrderedJson caption_layer_value(const CaptionLayer& layer) { return write_record(layer); }

OrderedJson caption_cue_value(const CaptionCue& cue) { return write_record(cue); }

OrderedJson caption_style_value(const CaptionStyle& style) { return write_record(style); }

// The codec is picked for the optional itself, so a caller can pass an unset gradient as it is,
// without testing it first.
OrderedJson bottom_gradient_value(const std::optional<BottomGradient>& gradient) {
  return Codec<std::optional<BottomGradient>>::write(gradient);
}

OrderedJson soft_shadow_value(const std::optional<SoftShadowStyle>& shadow) {
  return Codec<std::optional<SoftShadowStyle>>::write(shadow);
}

OrderedJson avoid_regions_value(const std::vector<AvoidRegion>& regions) {
  return Codec<std::vector<AvoidRegion>>::write(regions);
}

OrderedJson audio_effects_value(const std::vector<AudioEffect>& effects) {
  return Codec<std::vector<AudioEffect>>::write(effects);
}

OrderedJson caption_placement_value(const std::optional<CaptionPlacement>& placement) {
  return Codec<std::optional<CaptionPlacement>>::write(placement);
}

OrderedJson font_size_value(const std::optional<CaptionFontSize>& size) {
  return Codec<std::optional<CaptionFontSize>>::write(size);
}

OrderedJson caption_position_value(const std::optional<CaptionPosition>& position) {
  return Codec<std::optional<CaptionPosition>>::write(position);
}

// Unlike the other writers, which return a value, this one assigns into the caller's document, so
// a value already held under `key` is replaced.
void write_rect_json(OrderedJson& document, std::string_view key, const NormalizedRect& rect) {
  document[std::string(key)] = write_record(rect);
}

}  // namespace zuvo
