/*
 * Turns one finished card into a run of timed cards that reveal its text. expand_typed_card checks
 * the card, measures its text to find where it sits in the card's image, and has typing_frame cut
 * a copy of that image at the width of each prefix. The text is never redrawn, so the measurement
 * must use the same face and size as the card, with the line centred in the image.
 */
#include "captions/typing_frames.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "captions/png_reader.h"
#include "captions/png_writer.h"
#include "captions/text_metrics.h"

namespace zuvo {
namespace {

constexpr std::size_t kMaxTypedCharacters = 80;
// Room a typed line needs beside its text: the card's padding on both sides.
constexpr std::int64_t kTypedTitleSlack = 16;
constexpr std::uint32_t kCursorWidth = 2;

// Byte offsets where each character (Unicode scalar value) of valid UTF-8 starts, then the end.
std::vector<std::size_t> character_boundaries(std::string_view text) {
  std::vector<std::size_t> boundaries;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // UTF-8 continuation bytes have the form 10xxxxxx and start no character: a one-byte letter
    // followed by a two-byte one gives offsets 0, 1 and 3.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) boundaries.push_back(i);
  }
  boundaries.push_back(text.size());
  return boundaries;
}

std::int64_t cursor_scale_pixels(float font_px) { return std::llround(font_px * 0.7f); }

Status check_typed_card(const CaptionCard& card, double typing_seconds) {
  // isnormal turns away zero, NaN and infinity. The strict comparison leaves the full card some
  // time of its own after the typing.
  if (!std::isnormal(typing_seconds) || typing_seconds < 0 ||
      !(typing_seconds < card.end_seconds - card.start_seconds)) {
    return refusal("typing_seconds must be positive and shorter than every cue");
  }
  // The end offset is not a character, hence the minus one. A letter with a separate combining
  // mark counts as two.
  if (card.text.find('\n') != std::string::npos || character_boundaries(card.text).size() - 1 > kMaxTypedCharacters) {
    return refusal(
        "typed cues require one line of at most 80 characters; use separate layers for sequential title lines");
  }
  return ok_status();
}

}  // namespace

RgbaImage typing_frame(const RgbaImage& card, std::uint32_t visible_edge, std::uint32_t cursor_top,
                       std::uint32_t cursor_height, RgbColor cursor_color) {
  // Works on a copy, since the caller cuts the same card again for the next prefix.
  RgbaImage frame = card;
  for (std::uint32_t y = 0; y < frame.height(); ++y) {
    // Clearing comes before the bar is drawn, because the bar stands inside the cleared area.
    for (std::uint32_t x = visible_edge; x < frame.width(); ++x) frame.set_pixel(x, y, {});
  }
  // The edge may be the last column: the bar is cut at the image's edge.
  const std::uint32_t right = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(std::uint64_t{visible_edge} + kCursorWidth, frame.width()));
  // Summed in 64 bits so that a large top plus height cannot wrap round to a small row.
  const std::uint32_t bottom = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(std::uint64_t{cursor_top} + cursor_height, frame.height()));
  for (std::uint32_t y = cursor_top; y < bottom; ++y) {
    for (std::uint32_t x = visible_edge; x < right; ++x) {
      frame.set_pixel(x, y, {cursor_color.r, cursor_color.g, cursor_color.b, 255});
    }
  }
  return frame;
}

Result<std::vector<CaptionCard>> expand_typed_card(const CaptionCard& card, std::size_t card_index,
                                                   double typing_seconds, CaptionFont font,
                                                   const std::filesystem::path& layer_folder) {
  ZUVO_TRY(check_typed_card(card, typing_seconds));
  const RgbaImage image = ZUVO_TRY(read_png_file(card.image_path));
  const LoadedFont face = ZUVO_TRY(resolve_caption_font(font));
  if (!card.typography) return refusal("typed card lacks typography");
  const float s = card.typography->rendered_font_px;
  const std::int64_t text_px = text_width(face, card.text, s);
  // With 16 pixels of slack, an image 300 wide takes text up to 284.
  if (text_px + kTypedTitleSlack > std::int64_t{image.width()}) {
    return refusal("typed title must fit without wrapping or font shrinking");
  }
  const RgbColor cursor_color = ZUVO_TRY(parse_hex_color(card.text_color));

  const std::vector<std::size_t> boundaries = character_boundaries(card.text);
  // Empty text gives n = 0: the loop and its divisions are skipped and only the full card is
  // returned.
  const std::size_t n = boundaries.size() - 1;
  // An image 300 wide with text 200 wide puts the first letter at 50.
  const std::int64_t text_x = (std::int64_t{image.width()} - text_px) / 2;
  const std::int64_t cursor_px = cursor_scale_pixels(s);
  const auto cursor_height = static_cast<std::uint32_t>(std::max<std::int64_t>(cursor_px, 1));
  // A 28-pixel cursor in an image 60 high starts at row 16. A cursor taller than the image starts
  // at row 0 and is cut by typing_frame.
  const auto cursor_top =
      static_cast<std::uint32_t>(std::max<std::int64_t>(std::int64_t{image.height()} - cursor_px, 0) / 2);

  std::vector<CaptionCard> states;
  states.reserve(n + 1);
  // State k shows the first k characters, so state 0 is the cursor alone; the complete text
  // appears only in the full card, which has no cursor.
  for (std::size_t k = 0; k < n; ++k) {
    const std::int64_t typed_px = text_width(face, std::string_view(card.text).substr(0, boundaries[k]), s);
    // Capped at the last column so that at least one column of the cursor remains.
    const auto edge =
        static_cast<std::uint32_t>(std::min<std::int64_t>(std::int64_t{image.width()} - 1, text_x + typed_px));
    const std::filesystem::path frame_path =
        layer_folder / ("typing-" + std::to_string(card_index) + "-" + std::to_string(k) + ".png");
    ZUVO_TRY(write_png(frame_path, typing_frame(image, edge, cursor_top, cursor_height, cursor_color)));
    CaptionCard state = card;
    state.image_path = frame_path;
    // Times are computed from k rather than by adding up steps, so each state ends exactly where
    // the next typed one starts. Start 2, typing 1.5 and n = 3 give 2.0 to 2.5, 2.5 to 3.0 and 3.0
    // to 3.5.
    state.start_seconds = card.start_seconds + static_cast<double>(k) * typing_seconds / static_cast<double>(n);
    state.end_seconds = card.start_seconds + static_cast<double>(k + 1) * typing_seconds / static_cast<double>(n);
    states.push_back(std::move(state));
  }
  CaptionCard full = card;
  full.start_seconds = card.start_seconds + typing_seconds;
  states.push_back(std::move(full));
  return states;
}

}  // namespace zuvo
