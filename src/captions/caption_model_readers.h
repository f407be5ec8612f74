// Readers of the caption layers, cues, centre, avoid regions and gradient: from a
// parsed value (tool arguments) and from text (a caption report read back, faults
// with their line and column). Avoid regions are only ever read from arguments.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "captions/avoid_region.h"
#include "captions/bottom_gradient.h"
#include "captions/caption_cue.h"
#include "captions/caption_layer.h"
#include "captions/text_center.h"

namespace zuvo {

Result<std::vector<CaptionLayer>> caption_layer_from_value(const Json& layers);
Result<std::vector<CaptionCue>> caption_cues_from_value(const Json& cues);
// Null is unset.
Result<std::optional<TextCenter>> text_center_from_value(const Json& center);
Result<std::vector<AvoidRegion>> avoid_regions_from_value(const Json& regions);
// Null is unset.
Result<std::optional<BottomGradient>> bottom_gradient_from_value(const Json& gradient);

Result<CaptionLayer> caption_layer_from_json(std::string_view text);
Result<CaptionCue> caption_cue_from_json(std::string_view text);
Result<TextCenter> text_center_from_json(std::string_view text);
Result<BottomGradient> bottom_gradient_from_json(std::string_view text);

}  // namespace zuvo
