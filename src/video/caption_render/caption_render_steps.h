// The caption render's own steps that need no child process: the request-wide checks,
// transcript words to cues, and the move from source time to output time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "captions/caption_layer.h"
#include "captions/caption_plan.h"
#include "video/args/audio_effect.h"
#include "video/args/caption_canvas.h"
#include "video/caption_render/caption_report.h"
#include "video/media/media_info.h"
#include "video/media/picture_pacing.h"
#include "video/transcript/transcript_word.h"

namespace zuvo {

inline constexpr std::size_t kMaxCreativePromptCharacters = 24000;
inline constexpr double kTranscriptEndToleranceSeconds = 0.001;
inline constexpr double kCanvasAspectTolerance = 0.001;
inline constexpr double kCaptionDurationToleranceSeconds = 0.25;

// The prompt without surrounding Unicode white space: 1..24000 Unicode scalar values.
Result<std::string> trimmed_creative_prompt(std::string_view prompt);

// The source audio goes through unchanged only at speed 1, without effects, when it is
// AAC, or ALAC into a .mov (whose audio codec is ALAC).
bool caption_audio_is_copied(double playback_speed, bool has_effects, const std::optional<std::string>& source_codec,
                             std::string_view output_audio_codec);

struct CaptionOutputCanvas {
  // The output picture, in the source's stored pixels (or the canvas's square ones).
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double fps = 0;
  // The source's pictures paced at `fps` before any card is laid over them, the last one held
  // on: a caption render lasts as long as its source (its "-t") when the picture ends sooner.
  // Its pictures are counted for the output, after any speed change (around_speed_change).
  PicturePacing pacing;
  // The width the cards are laid out and drawn at, in square pixels: the output's, or for a
  // source stored with other pixels (DV widescreen's 720 for 1024 shown) the width it is
  // shown at, the cards then narrowed to `width`.
  std::uint32_t layout_width = 0;
};

// The requested canvas when it keeps the shape the source is shown at (within 0.001), has
// even sides in 128..3840 and 1..60 fps; without one, the displayed size at the source's
// nominal rate (output_pacing), the cards laid out at its square-pixel width.
Result<CaptionOutputCanvas> settle_caption_canvas(const std::optional<CaptionCanvas>& canvas,
                                                  const MediaInfo& source, double playback_speed);

// One cue per word, grouped by `words_per_cue`; with `expand_active_word` each group
// becomes one cue per word, with the group's text and the word's place in it.
Result<std::vector<CaptionCue>> transcript_to_caption_cues(const std::vector<TranscriptWord>& words,
                                                           double source_duration_seconds,
                                                           std::uint64_t words_per_cue, bool expand_active_word);

// Source time to output time: cue windows and typing divided by the speed, transcription
// settings dropped (`words_per_cue` and `style_path` stay).
void retime_cues(std::vector<CaptionLayer>& layers, double speed);
void retime_audio_effects(std::vector<AudioEffect>& effects, double speed);

// Every card without its image, its window in output time.
std::vector<CaptionCueReport> card_to_cue_report(const std::vector<CaptionCard>& cards, double speed);

// Appends each effect's `input_path`, in request order.
void effect_input_paths(std::vector<std::string>& paths, const std::vector<AudioEffect>& effects);

}  // namespace zuvo
