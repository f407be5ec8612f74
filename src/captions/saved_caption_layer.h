// One caption layer of a saved caption report, read back as subtitle cues.
#pragma once

#include <vector>

#include "base/result.h"
#include "captions/caption_cue.h"
#include "captions/caption_layer.h"

namespace zuvo {

// The layer checked again as a render would check it, each cue with its card text, and
// runs of per-word highlight states of one text folded back into one cue.
Result<std::vector<CaptionCue>> select_saved_caption_layer(const CaptionLayer& layer, double media_duration_seconds);

}  // namespace zuvo
