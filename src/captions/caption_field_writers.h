// The one family of writers through which the caption report and the replayable
// request write the caption model. Each gives one member's value with its members
// in declaration order (the report prints it pretty); `to_generic_value` turns it
// into the request's form, keys in byte order. Unset members are null, except a
// style's `font_size` and `fit_policy`, which are left out; enumerations are their
// strings and numbers that are not finite are written as null.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "captions/avoid_region.h"
#include "captions/bottom_gradient.h"
#include "captions/caption_cue.h"
#include "captions/caption_font_size.h"
#include "captions/caption_layer.h"
#include "captions/caption_position.h"
#include "captions/caption_style.h"
#include "captions/text_center.h"
#include "video/args/audio_effect.h"

namespace zuvo {

// An array of layer objects.
OrderedJson caption_layers_value(const std::vector<CaptionLayer>& layers);
OrderedJson caption_layer_value(const CaptionLayer& layer);
OrderedJson caption_cue_value(const CaptionCue& cue);
OrderedJson caption_style_value(const CaptionStyle& style);
// {height_fraction, opacity, curve_exponent}, or null.
OrderedJson bottom_gradient_value(const std::optional<BottomGradient>& gradient);
// {opacity, blur_px, offset_x_px, offset_y_px}, or null.
OrderedJson soft_shadow_value(const std::optional<SoftShadowStyle>& shadow);
// An array of {start_seconds, end_seconds, kind, rect}.
OrderedJson avoid_regions_value(const std::vector<AvoidRegion>& regions);
// An array of {input_path, start_seconds, end_seconds, gain_db}.
OrderedJson audio_effects_value(const std::vector<AudioEffect>& effects);
// "exact" or "avoid_regions", or null.
OrderedJson caption_placement_value(const std::optional<CaptionPlacement>& placement);
// {unit, pixels, reference_height}, or null.
OrderedJson font_size_value(const std::optional<CaptionFontSize>& size);
// The position's name, or null.
OrderedJson caption_position_value(const std::optional<CaptionPosition>& position);
// {x, y, width, height} under `key` (a region's `rect`, a card's `bounds`).
void write_rect_json(OrderedJson& document, std::string_view key, const NormalizedRect& rect);

}  // namespace zuvo
