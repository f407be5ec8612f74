/*
 * Draws one caption card and writes it as a PNG. Each text line is rasterised once into coverage,
 * which is then composited again and again in different colours and offsets. The order of layers
 * is what makes the picture: background, soft shadow of all lines, then for each line its hard
 * shadow, outline, fill and highlighted word. The highlight's word index counts through the whole
 * card, so a running word total is carried from line to line.
 */
#include "captions/caption_card_drawing.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "captions/gaussian_blur.h"
#include "captions/line_outline.h"
#include "captions/png_writer.h"
#include "captions/text_drawing.h"
#include "captions/text_metrics.h"

namespace zuvo {
namespace {

constexpr std::uint8_t kHardShadowAlpha = 150;
constexpr std::uint8_t kBuiltInSoftShadowAlpha = 45;
constexpr std::int64_t kBuiltInSoftShadowOffsetY = 2;
// A sigma too small for 32 bits is blurred as this.
constexpr float kSmallestSigma = 0.8f;

Rgba opaque(RgbColor color) { return {color.r, color.g, color.b, 255}; }

std::uint8_t opacity_alpha(double opacity) {
  // Clamped before narrowing, since an opacity of 1.2 gives 306, which would wrap to 50 in eight
  // bits; 0.5 gives 128.
  return static_cast<std::uint8_t>(std::clamp<long>(std::lround(opacity * 255.0), 0L, 255L));
}

struct SoftShadow {
  std::uint8_t alpha = 0;
  std::int64_t dx = 0;
  std::int64_t dy = 0;
  double sigma = 0;
};

SoftShadow soft_shadow_of(const ResolvedCaptionStyle& style, float font_px) {
  if (style.soft_shadow) {
    const SoftShadowStyle& custom = *style.soft_shadow;
    return {opacity_alpha(custom.opacity), std::llround(custom.offset_x_px), std::llround(custom.offset_y_px),
            custom.blur_px};
  }
  // The built-in blur grows with the font, a tenth of its size but at least 1: 48 px gives a sigma
  // of about 4.8.
  return {kBuiltInSoftShadowAlpha, 0, kBuiltInSoftShadowOffsetY, std::max(font_px * 0.1f, 1.0f)};
}

struct PlacedLine {
  LineCoverage coverage;
  std::int64_t x = 0;
  std::int64_t y = 0;
};

void draw_soft_shadow(RgbaImage& canvas, const std::vector<PlacedLine>& lines, const SoftShadow& shadow) {
  // A layer of its own, because blurring the canvas would smear the background already on it.
  RgbaImage layer(canvas.width(), canvas.height());
  for (const PlacedLine& line : lines) {
    blend_line_coverage(layer, line.coverage, line.x + shadow.dx, line.y + shadow.dy, {0, 0, 0, shadow.alpha});
  }
  if (shadow.sigma > 0) {
    float sigma = static_cast<float>(shadow.sigma);
    // A positive double such as 1e-50 becomes zero as a float.
    if (sigma == 0) sigma = kSmallestSigma;
    blur_black_layer(layer, sigma);
  }
  canvas.blend_image(layer, 0, 0);
}

// Keeps the columns [x + a, x + b] of the line drawn in the highlight colour. The card-sized layer
// is clear outside those columns and the line's rows, so only that box of it is made and composited.
void draw_highlighted_word(RgbaImage& canvas, const PlacedLine& line, std::int64_t a, std::int64_t b, Rgba colour) {
  const PixelBounds ink = line_coverage_bounds(line.coverage);
  const std::int64_t left = std::max<std::int64_t>(line.x + a, 0);
  // One more than b because column b belongs to the word while right is exclusive: x 10, a 4 and b
  // 20 give columns 14 to 30.
  const std::int64_t right = std::min<std::int64_t>(line.x + b + 1, canvas.width());
  const std::int64_t top = std::max<std::int64_t>(line.y + ink.top, 0);
  const std::int64_t bottom = std::min<std::int64_t>(line.y + ink.bottom, canvas.height());
  // Also protects the casts below, where a negative size would turn into a huge unsigned one.
  if (left >= right || top >= bottom) return;
  RgbaImage layer(static_cast<std::uint32_t>(right - left), static_cast<std::uint32_t>(bottom - top));
  // The whole line is drawn again, shifted so that canvas point (left, top) is the layer's origin;
  // the layer's edges crop it to the word.
  blend_line_coverage(layer, line.coverage, line.x - left, line.y - top, colour);
  canvas.blend_image(layer, left, top);
}

// Where the highlight's word falls on this line: its position d there, when it does.
std::optional<std::size_t> word_on_line(std::size_t word_index, std::size_t first_word_of_line,
                                        std::size_t words_on_line) {
  // With three words on a line whose first is word 3, word 4 gives position 1 and word 6 gives
  // none.
  if (word_index < first_word_of_line || word_index >= first_word_of_line + words_on_line) return std::nullopt;
  return word_index - first_word_of_line;
}

std::string joined_with_spaces(const std::vector<std::string_view>& words, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    // Every word gets a space after it, so the measured prefix reaches to where the next word
    // starts.
    out += words[i];
    out += ' ';
  }
  return out;
}

}  // namespace

std::uint32_t caption_outline_width(const ResolvedCaptionStyle& style, float font_px) {
  // A negative width becomes 0 before the unsigned cast.
  if (style.outline_px) return static_cast<std::uint32_t>(std::max<long long>(std::llround(*style.outline_px), 0));
  // 56 px gives 2; 10 px rounds to 0 and is raised to 1, and 200 px rounds to 7 and is cut to 5.
  return static_cast<std::uint32_t>(std::clamp(std::lround(font_px / 28.0f), 1L, 5L));
}

// 72 px gives 4, while 18 px is raised from 1 to 2.
std::int64_t hard_shadow_offset(float font_px) { return std::clamp(std::lround(font_px / 18.0f), 2L, 8L); }

Status draw_caption_text(const std::filesystem::path& path, const CaptionCardText& card, const LoadedFont& face,
                         const ResolvedCaptionStyle& style, const std::optional<CaptionHighlight>& highlight) {
  RgbaImage canvas(card.width, card.height);
  if (style.background_color) {
    const RgbColor& c = *style.background_color;
    canvas.fill({c.r, c.g, c.b, opacity_alpha(style.background_opacity)});
  }

  // Each line is rasterised once; every layer below composites that coverage at its offset.
  std::vector<PlacedLine> placed;
  placed.reserve(card.lines.size());
  for (std::size_t k = 0; k < card.lines.size(); ++k) {
    // A line without a measured width counts as 0 wide and so starts at the card's centre.
    const std::int64_t line_width = k < card.line_widths.size() ? card.line_widths[k] : 0;
    const std::int64_t room = std::int64_t{card.width} - 2 * std::int64_t{card.padding} - line_width;
    placed.push_back({rasterize_text_line(face, card.lines[k], card.font_px),
                      std::int64_t{card.padding} + std::max<std::int64_t>(room, 0) / 2,
                      std::int64_t{card.padding} + static_cast<std::int64_t>(k) * card.line_height});
  }

  // Done for all lines before any text, so that one line's blur cannot darken another line's
  // letters.
  if (style.shadow == TextShadow::soft) draw_soft_shadow(canvas, placed, soft_shadow_of(style, card.font_px));

  const auto outline = static_cast<std::int64_t>(caption_outline_width(style, card.font_px));
  const std::int64_t offset = hard_shadow_offset(card.font_px);
  std::size_t first_word = 0;
  for (std::size_t k = 0; k < placed.size(); ++k) {
    const PlacedLine& line = placed[k];
    if (style.shadow == TextShadow::hard) {
      blend_line_coverage(canvas, line.coverage, line.x + offset, line.y + offset, {0, 0, 0, kHardShadowAlpha});
    }
    // The line at every offset of the outline's square, blended once per pixel.
    blend_line_outline(canvas, line.coverage, line.x, line.y, outline, opaque(style.outline_color));
    // Must follow the outline, whose square includes offset zero and so covers the letters
    // themselves.
    blend_line_coverage(canvas, line.coverage, line.x, line.y, opaque(card.text_color));

    const std::vector<std::string_view> words = split_unicode_whitespace(card.lines[k]);
    if (highlight) {
      if (const auto d = word_on_line(highlight->word_index, first_word, words.size())) {
        // The prefix is rebuilt with single spaces, so the highlight lines up when the card's line
        // is spaced that way too.
        const std::string prefix = *d == 0 ? std::string() : joined_with_spaces(words, *d);
        const std::int64_t a = text_width(face, prefix, card.font_px);
        // Measured from the start of the line, like a, and not as the word's own width.
        const std::int64_t b = text_width(face, prefix + std::string(words[*d]), card.font_px);
        draw_highlighted_word(canvas, line, a, b, opaque(highlight->color));
      }
    }
    // Needed on lines without the highlight too, or later lines would start from the wrong index.
    first_word += words.size();
  }

  return write_png(path, canvas).context("could not write caption card: " + display_path(path));
}

}  // namespace zuvo
