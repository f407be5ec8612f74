// Where each caption layer's cues come from before anything is drawn: its saved style
// merged in, then cues of its own, of a saved transcript, or of the one transcription a
// render makes for all layers that ask for it.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "captions/caption_layer.h"
#include "video/transcript/transcript_word.h"

namespace zuvo {

// Per layer, in order: the saved style merged under the layer's own, the words_per_cue
// rule, and a saved transcript's words (of this source, ending within 0.001 s of it) as
// the layer's cues.
Status resolve_saved_layer_sources(const std::filesystem::path& workspace_root, std::vector<CaptionLayer>& layers,
                                   std::string_view input_path, double source_duration_seconds);

bool any_layer_transcribes(const std::vector<CaptionLayer>& layers);

// Transcribed layers bring no cues or typing of their own.
Status check_transcribed_layers(const std::vector<CaptionLayer>& layers);

// The transcription's words as the cues of every transcribing layer, each with its own
// grouping and highlight.
Status fill_transcribed_layers(std::vector<CaptionLayer>& layers, const std::vector<TranscriptWord>& words,
                               double source_duration_seconds);

}  // namespace zuvo
