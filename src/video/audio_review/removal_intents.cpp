/*
 * Converts the optional baseline link to JSON through its record fields.
 */
#include "video/audio_review/removal_intents.h"

namespace zuvo {

Json baseline_source_to_value(const std::optional<BaselineSource>& baseline) { return generic_value_of(baseline); }

}  // namespace zuvo
