/*
 * Turns timed cues into drawn caption images with their places in the frame. `settle_layout` first
 * checks the style, loads the face and scales pixel sizes for the whole request. Each cue is then
 * checked, normalised, sized, wrapped, measured, placed and drawn in that order, since each step
 * works on the results of earlier ones. Cues that do not fit or cannot be placed are gathered into
 * one layout error, while invalid input returns at once. A card joins the plan only after its
 * image is written.
 */
#include "captions/caption_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "base/case_mapping.h"
#include "base/text.h"
#include "captions/caption_card_drawing.h"
#include "captions/caption_font.h"
#include "captions/caption_layout_error.h"
#include "captions/caption_placement.h"
#include "captions/caption_scale_fitting.h"
#include "captions/caption_style_check.h"
#include "captions/font_size_conversion.h"
#include "captions/quoted_caption_text.h"
#include "captions/text_metrics.h"

namespace zuvo {
namespace {

constexpr std::size_t kMaxAvoidRegions = 200;
constexpr std::size_t kMaxCueCharacters = 200;
constexpr std::size_t kMaxListedFailures = 40;
// Lets a cue end slightly late: with 10 seconds of media, an end of 10.005 passes and 10.02 does
// not.
constexpr double kCueTimelineSlackSeconds = 0.01;
// In pixels. A requested 48 rendered at 47.995 does not count as shrunk; 47 does.
constexpr float kAutoShrunkTolerance = 0.01f;

// Negative values become 0, because the result is later cast to an unsigned type.
std::int64_t rounded_pixels(float value) { return std::max<std::int64_t>(std::llround(value), 0); }

// One margin serves every side, so the larger absolute offset is used: blur 4 with offsets 2 and
// -6 gives 3 * 4 + 6 = 18 pixels. Without a soft shadow it is 0.
std::int64_t soft_shadow_extent(const ResolvedCaptionStyle& scaled) {
  if (!scaled.soft_shadow) return 0;
  const SoftShadowStyle& shadow = *scaled.soft_shadow;
  return static_cast<std::int64_t>(
      std::ceil(3 * shadow.blur_px + std::max(std::abs(shadow.offset_x_px), std::abs(shadow.offset_y_px))));
}

// Everything except the two centred positions counts as a corner and gets the narrower default
// width.
bool corner_position(CaptionPosition position) {
  return position != CaptionPosition::top_center && position != CaptionPosition::bottom_center;
}

// An explicit percentage wins over the position's default. In a 1080-wide frame, 50 percent gives
// 540 pixels, the corner default 475 and the centred default 842.
std::int64_t max_card_width(const CaptionStyle& style, CaptionPosition position, std::uint32_t frame_width) {
  const double fraction =
      style.max_width_percent ? *style.max_width_percent / 100.0 : (corner_position(position) ? 0.44 : 0.78);
  return std::max<std::int64_t>(std::llround(fraction * frame_width), 0);
}

// Lines break only between words, so the widest word sets the least text width a card needs at
// this size. Text without words gives 0.
std::uint32_t widest_word(const LoadedFont& face, std::string_view text, float font_px) {
  std::uint32_t widest = 0;
  for (std::string_view word : split_unicode_whitespace(text)) widest = std::max(widest, text_width(face, word, font_px));
  return widest;
}

// What the layout settles once for the whole request.
struct LayoutSettings {
  ResolvedCaptionStyle style;  // outline and soft shadow at the frame's width
  LoadedFont face;
  RequestedFontScale requested;
  float shrink_floor = 0;
  std::int64_t shadow_extent = 0;
  // Unset when the style has no highlight colour; a cue with an active word is then refused.
  std::optional<RgbColor> highlight;
};

// `index` is the cue's zero-based position in its list, and `max_width` is the limit for the whole
// card, not for the text alone.
std::string cannot_fit_message(std::size_t index, std::string_view text, std::int64_t max_width) {
  return "caption " + std::to_string(index) + " " + quoted_caption_text(text) + " cannot fit requested size in " +
         std::to_string(max_width) + "px; widen safe area or explicitly permit shrinking";
}

Result<LayoutSettings> settle_layout(const CaptionStyle& style, std::span<const AvoidRegion> avoid_regions,
                                     std::uint32_t frame_width, std::uint32_t frame_height,
                                     double media_duration_seconds) {
  // Comes first, so a bad style is refused before a font file is read.
  const ResolvedCaptionStyle resolved = ZUVO_TRY(check_caption_style(style));
  ZUVO_TRY(check_avoid_regions(avoid_regions, media_duration_seconds));
  LoadedFont face = ZUVO_TRY(resolve_caption_font(resolved.font));
  const RequestedFontScale requested =
      ZUVO_TRY(requested_font_scale(face.metrics(), style.font_size, style.font_size_percent, frame_height));
  const float shrink_floor = caption_shrink_floor(style, requested.font_px, frame_height);
  std::optional<RgbColor> highlight;
  if (style.highlight_color) highlight = ZUVO_TRY(parse_hex_color(*style.highlight_color));
  ResolvedCaptionStyle scaled = scaled_to_frame(resolved, frame_width);
  // Measured on the scaled style, because it is set against frame pixels: a blur of 4 with no
  // offset needs 12 pixels at 1080 wide but 24 at 2160.
  const std::int64_t shadow_extent = soft_shadow_extent(scaled);
  return LayoutSettings{std::move(scaled), std::move(face), requested, shrink_floor, shadow_extent, highlight};
}

}  // namespace

// Outline and soft-shadow pixels are given at 1080 wide.
ResolvedCaptionStyle scaled_to_frame(ResolvedCaptionStyle style, std::uint32_t frame_width) {
  // At 720 wide the factor is 2/3, so an outline of 3 becomes 2. Apply it once only; a second pass
  // would scale the pixels again.
  const double factor = frame_width / 1080.0;
  // An unset outline stays unset, which leaves its width to be derived from the font size.
  if (style.outline_px) *style.outline_px *= factor;
  if (style.soft_shadow) {
    style.soft_shadow->blur_px *= factor;
    style.soft_shadow->offset_x_px *= factor;
    style.soft_shadow->offset_y_px *= factor;
  }
  return style;
}

Status check_caption_cue(const CaptionCue& cue, std::size_t index, double previous_end_seconds,
                         double media_duration_seconds) {
  const std::string at = std::to_string(index);
  if (!std::isfinite(cue.start_seconds) || !std::isfinite(cue.end_seconds)) {
    return refusal("caption cue " + at + " contains a non-finite timestamp");
  }
  // The comparisons with the end are negated so that a NaN media duration, for which `<=` is
  // false, is refused too. A cue of zero length is also refused.
  if (!(cue.end_seconds <= media_duration_seconds + kCueTimelineSlackSeconds) || cue.start_seconds < 0 ||
      !(cue.end_seconds > cue.start_seconds)) {
    return refusal("caption cue " + at + " is outside the media timeline");
  }
  // Cues may touch: one ending at 2.0 can be followed by one starting at 2.0. The first cue has no
  // predecessor, so `previous_end_seconds` is ignored for it.
  if (index > 0 && cue.start_seconds < previous_end_seconds) {
    return refusal("caption cues must be ordered and non-overlapping");
  }
  // Counts code points after normalising, so a run of spaces counts as one character, a kept line
  // feed counts as one, and text of white space alone counts as none and is refused.
  const std::size_t characters = utf8_code_points(normalize_caption_lines(cue.text)).size();
  if (characters < 1 || characters > kMaxCueCharacters) {
    return refusal("caption cue " + at + " text must contain between 1 and 200 characters");
  }
  return ok_status();
}

// Trims each line, reduces inner white space to single spaces and drops blank lines, so "  Hi
// there \n\n you " becomes "Hi there\nyou".
std::string normalize_caption_lines(std::string_view text) {
  std::string out;
  std::size_t begin = 0;
  // `<=` lets the loop visit the piece after a trailing line feed; the step to `end + 1` then
  // passes the size and ends it.
  while (begin <= text.size()) {
    const std::size_t end = std::min(text.find('\n', begin), text.size());
    // A "\r" before the "\n" is white space and goes with the line's other spacing.
    const std::vector<std::string_view> words = split_unicode_whitespace(text.substr(begin, end - begin));
    if (!words.empty()) {
      // The separator goes in only between kept lines, so the result neither starts nor ends with
      // a line feed.
      if (!out.empty()) out += '\n';
      for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += ' ';
        out += words[i];
      }
    }
    begin = end + 1;
  }
  return out;
}

// Capitals differ in width from small letters, so this has to run before measuring; the same
// result is wrapped, drawn and reported.
std::string caption_card_text(std::string_view cue_text, bool uppercase) {
  std::string text = normalize_caption_lines(cue_text);
  return uppercase ? unicode_upper(text) : text;
}

// Fills each line greedily and keeps the line feeds in `text` as forced breaks. If widths simply
// add up, words of 40, 50 and 30 with a space of 5 in a width of 100 give a first line of 95, and
// the third word starts the next.
Result<std::vector<std::string>> wrap_caption_words(std::string_view text, std::uint32_t width,
                                                    const LoadedFont& face, float font_px) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin <= text.size()) {
    const std::size_t end = std::min(text.find('\n', begin), text.size());
    std::optional<std::string> current;
    for (std::string_view word : split_unicode_whitespace(text.substr(begin, end - begin))) {
      // Such a word has no place to break. This refusal ends the whole layout and is not gathered
      // with the per-cue failures, so callers should pick a size at which the widest word fits.
      if (text_width(face, word, font_px) > width) {
        return refusal("caption contains a word too wide for the selected font size");
      }
      if (!current) {
        current = std::string(word);
        continue;
      }
      // The joined line is measured as a whole, so the space between the words is part of the
      // width.
      std::string joined = *current + " " + std::string(word);
      if (text_width(face, joined, font_px) <= width) {
        current = std::move(joined);
      } else {
        lines.push_back(std::move(*current));
        current = std::string(word);
      }
    }
    if (current) lines.push_back(std::move(*current));
    begin = end + 1;
  }
  return lines;
}

std::string format_layout_failures(std::span<const std::string> failures) {
  // The leading count covers the unlisted failures as well: 43 failures print "43 caption layout
  // failure(s)", 40 messages and "3 more not listed".
  std::string out = std::to_string(failures.size()) + " caption layout failure(s); fix all before retrying: ";
  const std::size_t listed = std::min(failures.size(), kMaxListedFailures);
  for (std::size_t i = 0; i < listed; ++i) {
    if (i > 0) out += "; ";
    out += failures[i];
  }
  if (failures.size() > kMaxListedFailures) {
    out += "; " + std::to_string(failures.size() - kMaxListedFailures) + " more not listed";
  }
  return out;
}

Result<CaptionPlan> fit_caption_text(std::span<const CaptionCue> cues, const CaptionStyle& style,
                                     std::span<const AvoidRegion> avoid_regions, std::uint64_t display_width,
                                     std::uint64_t display_height, double media_duration_seconds,
                                     const std::filesystem::path& layer_folder) {
  if (cues.empty() || cues.size() > kMaxCaptionCues) {
    return refusal("cues must contain between 1 and " + std::to_string(kMaxCaptionCues) + " entries");
  }
  ZUVO_TRY(check_max_width_percent(style));
  if (avoid_regions.size() > kMaxAvoidRegions) {
    return refusal("avoid_regions cannot contain more than " + std::to_string(kMaxAvoidRegions) + " entries");
  }
  // Tested before the casts below, which would otherwise silently wrap a larger size.
  if (display_width > std::numeric_limits<std::uint32_t>::max()) return refusal("display width is too large");
  if (display_height > std::numeric_limits<std::uint32_t>::max()) return refusal("display height is too large");
  const auto frame_width = static_cast<std::uint32_t>(display_width);
  const auto frame_height = static_cast<std::uint32_t>(display_height);
  const LayoutSettings settings =
      ZUVO_TRY(settle_layout(style, avoid_regions, frame_width, frame_height, media_duration_seconds));
  const ResolvedCaptionStyle& resolved = settings.style;

  CaptionPlan plan;
  plan.face_safe = !avoid_regions.empty();
  std::vector<std::string> failures;
  double previous_end = 0;
  for (std::size_t i = 0; i < cues.size(); ++i) {
    const CaptionCue& cue = cues[i];
    ZUVO_TRY(check_caption_cue(cue, i, previous_end, media_duration_seconds));
    // Set before any `continue`, so a cue that fails to fit still counts when the next one's order
    // is checked.
    previous_end = cue.end_seconds;
    const std::string text = caption_card_text(cue.text, resolved.uppercase);
    // The cue's own position also decides its default maximum width, so it is settled before
    // sizing.
    const CaptionPosition position = cue.position.value_or(resolved.position);
    const std::int64_t max_width = max_card_width(style, position, frame_width);

    // The callback measures the widest word again at each size asked for. No value means that no
    // permitted size fits, and the cue is listed as a failure.
    const std::optional<FittedCaptionScale> fitted_scale = fit_caption_scale(
        {settings.requested.font_px, settings.shrink_floor, settings.shadow_extent, max_width},
        [&](float font_px) { return widest_word(settings.face, text, font_px); });
    if (!fitted_scale) {
      failures.push_back(cannot_fit_message(i, text, max_width));
      continue;
    }
    const FittedCaptionScale& fitted = *fitted_scale;
    const float s = fitted.font_px;
    // Wraps at the fitted size and to the width left for text, not to `max_width`.
    std::vector<std::string> lines =
        ZUVO_TRY(wrap_caption_words(text, static_cast<std::uint32_t>(fitted.available), settings.face, s));
    std::vector<std::uint32_t> line_widths;
    std::uint32_t widest_line = 0;
    for (const std::string& line : lines) {
      // Pushed in the order of `lines`, since the two vectors are matched by index.
      line_widths.push_back(text_width(settings.face, line, s));
      widest_line = std::max(widest_line, line_widths.back());
    }
    // A size of 60 with spacing 1.2 gives 72 pixels a line; three lines with a padding of 20 make
    // a card 3 * 72 + 40 = 256 high.
    const std::int64_t line_height = rounded_pixels(s * static_cast<float>(resolved.line_spacing));
    // The card hugs its widest line instead of filling the permitted width, and is never wider
    // than the frame.
    const std::int64_t card_width =
        std::min<std::int64_t>(frame_width, std::int64_t{widest_line} + 2 * fitted.padding);
    std::int64_t card_height = line_height * static_cast<std::int64_t>(lines.size()) + 2 * fitted.padding;
    if (card_height > frame_height) {
      // An explicit `font_size` is a promise about the size, so a card too tall for the frame is a
      // failure.
      if (style.font_size) {
        failures.push_back("caption " + std::to_string(i) + " " + quoted_caption_text(text) + " is " +
                           std::to_string(card_height) + "px tall, exceeding frame height " +
                           std::to_string(frame_height) + "px at requested size");
        continue;
      }
      card_height = frame_height;  // a legacy card is cut to the frame
    }

    // Gets the final card size, after any cut to the frame height, as the place depends on it.
    Result<CardPlace> place = place_caption_card({.cue_index = i,
                                                  .text = text,
                                                  .start_seconds = cue.start_seconds,
                                                  .end_seconds = cue.end_seconds,
                                                  .card_width = static_cast<std::uint32_t>(card_width),
                                                  .card_height = static_cast<std::uint32_t>(card_height),
                                                  .frame_width = frame_width,
                                                  .frame_height = frame_height,
                                                  .position = position,
                                                  .center = resolved.center,
                                                  .placement = style.placement.value_or(CaptionPlacement::exact),
                                                  .regions = avoid_regions});
    if (!place.ok()) {
      failures.push_back(place.error().single_line());
      continue;
    }

    // A malformed colour returns at once, even when layout failures have already been gathered.
    const RgbColor text_color = cue.text_color ? ZUVO_TRY(parse_hex_color(*cue.text_color)) : resolved.text_color;
    std::optional<CaptionHighlight> highlight;
    if (cue.active_word_index) {
      // Indexes count words of the normalised card text across all its lines: a card of three
      // words accepts 0, 1 and 2.
      if (!settings.highlight || cue.active_word_index->value >= split_unicode_whitespace(text).size()) {
        return refusal("active_word_index must identify a word and requires highlight_color");
      }
      highlight = CaptionHighlight{static_cast<std::size_t>(cue.active_word_index->value), *settings.highlight};
    }

    // Room for the widest index a std::size_t can hold (20 digits).
    char image_name[sizeof "caption-.png" + 20];
    // Padded to at least three digits, so cue 7 becomes "caption-007.png"; a larger index just
    // uses more.
    std::snprintf(image_name, sizeof image_name, "caption-%03zu.png", i);
    const std::filesystem::path image_path = layer_folder / image_name;
    CaptionCardText card_text{.width = static_cast<std::uint32_t>(card_width),
                              .height = static_cast<std::uint32_t>(card_height),
                              .padding = static_cast<std::uint32_t>(fitted.padding),
                              .line_height = static_cast<std::uint32_t>(line_height),
                              .lines = std::move(lines),
                              .line_widths = std::move(line_widths),
                              .font_px = s,
                              .text_color = text_color};
    // `resolved` already has frame pixels and must not be scaled again. Cues that fit are drawn
    // even after another has failed, so images can remain in the folder when no plan is returned.
    ZUVO_TRY(draw_caption_text(image_path, card_text, settings.face, resolved, highlight));

    const float s0 = settings.requested.font_px;
    // `bounds` holds fractions of the frame and the overlay position whole pixels: x = 270 in a
    // 1080-wide frame is 0.25.
    plan.cards.push_back(CaptionCard{
        .image_path = image_path,
        .text = text,
        .text_color = format_hex_color(text_color),
        .placement_adjusted = std::move(place->adjustment),
        .typography = CaptionTypography{.font_size = style.font_size,
                                        .target_capital_height_px = settings.requested.target_capital_height_px,
                                        .requested_font_px = s0,
                                        .rendered_font_px = s,
                                        .capital_height_px = rendered_capital_height(settings.face, s),
                                        .auto_shrunk = s < s0 - kAutoShrunkTolerance},
        .start_seconds = cue.start_seconds,
        .end_seconds = cue.end_seconds,
        .bounds = {static_cast<double>(place->x) / frame_width, static_cast<double>(place->y) / frame_height,
                   static_cast<double>(card_width) / frame_width, static_cast<double>(card_height) / frame_height},
        .overlay_x = place->x,
        .overlay_y = place->y,
        .position = position,
    });
  }
  // A single failed cue withholds the whole plan, including the cards already drawn.
  if (!failures.empty()) return caption_layout_error(format_layout_failures(failures));
  return plan;
}

}  // namespace zuvo
