// Caption layout: from timed cues and a style to drawn cards, each text fitted to its card
// by wrapping and, where the style allows, by shrinking the font. Failures of single cues
// are gathered into one caption layout error; failures of the whole request end the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "captions/avoid_region.h"
#include "captions/caption_cue.h"
#include "captions/caption_plan.h"
#include "captions/caption_style.h"
#include "captions/caption_style_check.h"
#include "captions/loaded_font.h"

namespace zuvo {

inline constexpr std::size_t kMaxCaptionCues = 500;

// Finite times inside the media timeline (0.01 s of slack at the end), not before the
// previous cue's end, and a normalised text of 1 to 200 characters.
Status check_caption_cue(const CaptionCue& cue, std::size_t index, double previous_end_seconds,
                         double media_duration_seconds);

// Lines split at "\n" (with a "\r" before it), each line's words joined by one space,
// lines without words dropped, the rest joined by "\n".
// The style's outline and custom soft-shadow pixels at this frame's width.
ResolvedCaptionStyle scaled_to_frame(ResolvedCaptionStyle style, std::uint32_t frame_width);

std::string normalize_caption_lines(std::string_view text);

// The text a card shows: normalised, then upper-cased by the full Unicode rules when asked.
std::string caption_card_text(std::string_view cue_text, bool uppercase);

// Each line wrapped on its own at `width` pixels; a word wider than that is an error.
Result<std::vector<std::string>> wrap_caption_words(std::string_view text, std::uint32_t width,
                                                    const LoadedFont& face, float font_px);

// "{n} caption layout failure(s); fix all before retrying: " and the first 40 messages.
std::string format_layout_failures(std::span<const std::string> failures);

// One card per cue, each drawn as "caption-NNN.png" into `layer_folder`.
Result<CaptionPlan> fit_caption_text(std::span<const CaptionCue> cues, const CaptionStyle& style,
                                     std::span<const AvoidRegion> avoid_regions, std::uint64_t display_width,
                                     std::uint64_t display_height, double media_duration_seconds,
                                     const std::filesystem::path& layer_folder);

}  // namespace zuvo
