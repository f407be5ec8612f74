/*
 * Fills in the layers' styles and cues in place, from saved files or from a finished
 * transcription. resolve_saved_layer_sources handles saved styles and transcripts;
 * any_layer_transcribes tells whether a transcription is needed, and fill_transcribed_layers
 * spreads its words. Both routes build cues through transcript_to_caption_cues with the layer's
 * own grouping and highlight. A failure returns at once and leaves the layers before it already
 * changed.
 */
#include "video/caption_render/caption_layer_sources.h"

#include "base/error.h"
#include "captions/saved_caption_style.h"
#include "video/caption_render/caption_render_steps.h"
#include "video/subtitles/caption_word_cues.h"
#include "video/transcript/transcript_loader.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

constexpr std::uint64_t kOneWordPerCue = 1;

std::uint64_t layer_words_per_cue(const CaptionLayer& layer) {
  return layer.words_per_cue ? layer.words_per_cue->value : kOneWordPerCue;
}

// Reads the layer's current style, so a saved style has to be merged before cues are made.
bool highlights_words(const CaptionLayer& layer) { return layer.style.highlight_color.has_value(); }

// An absent count passes and later means one word per cue. A given one needs a transcript to
// group: 3 on a layer with manual cues only is refused, as is 0 on any layer.
Status check_words_per_cue(const CaptionLayer& layer) {
  if (!layer.words_per_cue) return {};
  const std::uint64_t words = layer.words_per_cue->value;
  if (words < 1 || words > kMaxWordsPerCue || !(layer.transcribe || layer.transcript_path)) {
    return refusal("words_per_cue requires transcribe=true or transcript_path and a value from 1 to 12");
  }
  return {};
}

Status take_saved_transcript(const std::filesystem::path& workspace_root, CaptionLayer& layer,
                             std::string_view input_path, double source_duration_seconds) {
  // Cues already present are refused, so a layer filled from a transcript with words cannot go
  // through here a second time.
  if (layer.transcribe || !layer.cues.empty() || layer.typing_seconds) {
    return refusal("transcript_path cannot be combined with transcribe, manual cues or typing");
  }
  const TranscriptResult transcript = ZUVO_TRY(load_transcript(workspace_root, *layer.transcript_path));
  // Only the last word's end is looked at, which relies on the words being in time order. For a 10
  // s source, 10.0005 passes and 10.002 is refused; a transcript without words skips the check.
  if (!transcript.words.empty() &&
      transcript.words.back().end_seconds > source_duration_seconds + kTranscriptEndToleranceSeconds) {
    return refusal("transcript extends beyond the source duration");
  }
  // Both paths are resolved before they are compared, so the comparison does not rest on how each
  // was spelled.
  const auto transcribed = ZUVO_TRY(resolve_video_input(workspace_root, transcript.input_path));
  const auto source = ZUVO_TRY(resolve_video_input(workspace_root, input_path));
  if (transcribed != source) return refusal("transcript belongs to a different source video");
  layer.cues = ZUVO_TRY(transcript_to_caption_cues(transcript.words, source_duration_seconds,
                                                   layer_words_per_cue(layer), highlights_words(layer)));
  return {};
}

}  // namespace

Status resolve_saved_layer_sources(const std::filesystem::path& workspace_root, std::vector<CaptionLayer>& layers,
                                   std::string_view input_path, double source_duration_seconds) {
  for (CaptionLayer& layer : layers) {
    if (layer.style_path) {
      // The layer's own style goes in as an argument and is replaced by the merged result, ahead
      // of the transcript step that reads its highlight.
      layer.style = ZUVO_TRY(load_saved_caption_style(workspace_root, *layer.style_path, layer.style));
    }
    ZUVO_TRY(check_words_per_cue(layer));
    if (layer.transcript_path) {
      ZUVO_TRY(take_saved_transcript(workspace_root, layer, input_path, source_duration_seconds));
    }
  }
  return {};
}

bool any_layer_transcribes(const std::vector<CaptionLayer>& layers) {
  for (const CaptionLayer& layer : layers) {
    if (layer.transcribe) return true;
  }
  return false;
}

// Has to run before fill_transcribed_layers, whose cues would otherwise be taken for manual ones.
Status check_transcribed_layers(const std::vector<CaptionLayer>& layers) {
  for (const CaptionLayer& layer : layers) {
    if (layer.transcribe && (!layer.cues.empty() || layer.typing_seconds)) {
      return refusal("transcribed layers cannot supply manual cues or typing animation");
    }
  }
  return {};
}

Status fill_transcribed_layers(std::vector<CaptionLayer>& layers, const std::vector<TranscriptWord>& words,
                               double source_duration_seconds) {
  for (CaptionLayer& layer : layers) {
    // Other layers keep the cues they brought or took from a saved transcript.
    if (!layer.transcribe) continue;
    layer.cues = ZUVO_TRY(transcript_to_caption_cues(words, source_duration_seconds, layer_words_per_cue(layer),
                                                     highlights_words(layer)));
  }
  return {};
}

}  // namespace zuvo
