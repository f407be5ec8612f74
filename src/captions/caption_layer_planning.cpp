/*
 * Builds the overlay cards of a render in stacking order: the gradient first, then the cards of
 * each layer in list order. A layer is laid out by `fit_caption_text` in a folder of its own, and
 * its cards are appended as they are or expanded into typing frames. A failed layout is noted and
 * the loop goes on, so one run reports the failing layers together; a bad name, a folder or typing
 * error, or too many states returns at once and drops what was gathered.
 */
#include "captions/caption_layer_planning.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/text.h"
#include "captions/caption_folder.h"
#include "captions/caption_layout.h"
#include "captions/caption_layout_error.h"
#include "captions/png_writer.h"
#include "captions/quoted_caption_text.h"
#include "captions/typing_frames.h"

namespace zuvo {
namespace {

constexpr std::size_t kMaxLayerNameBytes = 80;

// Both ends are allowed values; NaN and the infinities are refused.
bool finite_between(double value, double low, double high) {
  return std::isfinite(value) && value >= low && value <= high;
}

// Counts the gradient's card too, so with a gradient 599 states are left for the layers.
Status check_overlay_state_count(const CaptionPlan& plan) {
  if (plan.cards.size() > kMaxOverlayStates) {
    return refusal("expanded overlay plan exceeds 600 states; shorten the clip or simplify typing");
  }
  return ok_status();
}

// Black, clear at the top row and darkest at the bottom one.
RgbaImage gradient_image(std::uint32_t width, std::uint32_t rows, double opacity, double exponent) {
  RgbaImage image(width, rows);
  // At least 1, so that a single row computes 0 / 1 and not 0 / 0.
  const double last_row = std::max<double>(static_cast<double>(rows) - 1, 1);
  for (std::uint32_t r = 0; r < rows; ++r) {
    // With opacity 0.3 and exponent 2, the bottom row gets floor(76.5) = 76 and a row halfway down
    // gets floor(76.5 * 0.25) = 19.
    const double alpha = std::floor(opacity * 255 * std::pow(r / last_row, exponent));
    // Clamped before the cast, because converting a double outside the range of `std::uint8_t` is
    // undefined.
    const auto a = static_cast<std::uint8_t>(std::clamp(alpha, 0.0, 255.0));
    for (std::uint32_t x = 0; x < width; ++x) image.set_pixel(x, r, {0, 0, 0, a});
  }
  return image;
}

Result<CaptionCard> bottom_gradient_card(const BottomGradient& gradient, std::uint32_t frame_width,
                                         std::uint32_t frame_height, double media_duration_seconds,
                                         const std::filesystem::path& caption_workspace) {
  const double exponent = gradient.curve_exponent.value_or(kDefaultGradientCurveExponent);
  if (!finite_between(exponent, 0.25, 4)) return refusal("bottom gradient curve_exponent must be between 0.25 and 4");
  if (!finite_between(gradient.height_fraction, 0.05, 0.4) || !finite_between(gradient.opacity, 0, 0.3)) {
    return refusal("bottom gradient height must be 0.05 to 0.4 and opacity 0 to 0.3");
  }
  // A fraction of 0.25 in a 1920-high frame gives 480 rows, so the card sits at y = 1440. `bounds`
  // below keeps the unrounded fraction and can differ from the drawn rows by part of a pixel.
  const auto rows = static_cast<std::uint32_t>(std::llround(gradient.height_fraction * frame_height));
  const std::filesystem::path path = caption_workspace / "bottom-gradient.png";
  ZUVO_TRY(write_png(path, gradient_image(frame_width, rows, gradient.opacity, exponent)));
  return CaptionCard{
      .image_path = path,
      .text = "",
      .text_color = "#000000",
      .placement_adjusted = std::nullopt,
      .typography = std::nullopt,
      .start_seconds = 0,
      .end_seconds = media_duration_seconds,
      .bounds = {0, 1 - gradient.height_fraction, 1, gradient.height_fraction},
      .overlay_x = 0,
      .overlay_y = frame_height - rows,
      .position = CaptionPosition::bottom_center,
  };
}

// `layout` records whether the error was a caption layout error, since only its text is kept in
// `message`.
struct LayerFailure {
  std::string message;
  bool layout = false;
};

}  // namespace

Result<CaptionPlan> plan_caption_layers(std::span<const CaptionLayer> layers,
                                        const std::optional<BottomGradient>& bottom_gradient,
                                        std::span<const AvoidRegion> avoid_regions, std::uint64_t display_width,
                                        std::uint64_t display_height, double media_duration_seconds,
                                        const std::filesystem::path& caption_workspace) {
  if (layers.empty() || layers.size() > kMaxCaptionLayers) return refusal("provide 1 to 16 text layers");
  CaptionPlan plan;
  plan.face_safe = !avoid_regions.empty();
  if (bottom_gradient) {
    // The gradient is drawn before any layout checks the frame size.
    if (display_width > std::numeric_limits<std::uint32_t>::max()) return refusal("display width is too large");
    if (display_height > std::numeric_limits<std::uint32_t>::max()) return refusal("display height is too large");
    plan.cards.push_back(ZUVO_TRY(bottom_gradient_card(*bottom_gradient, static_cast<std::uint32_t>(display_width),
                                                       static_cast<std::uint32_t>(display_height),
                                                       media_duration_seconds, caption_workspace)));
  }

  std::vector<LayerFailure> failures;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const CaptionLayer& layer = layers[i];
    // The limit is in bytes, not characters: 50 letters of two bytes each make 100 bytes and are
    // refused.
    if (is_blank(layer.name) || layer.name.size() > kMaxLayerNameBytes) {
      return refusal("layer name must be 1 to 80 bytes");
    }
    // Named by index, so two layers with the same name get separate folders and the name's
    // characters do not reach the path.
    const std::filesystem::path folder = caption_workspace / ("layer-" + std::to_string(i));
    ZUVO_TRY(create_caption_folder(folder, "caption layer folder"));
    Result<CaptionPlan> laid_out = fit_caption_text(layer.cues, layer.style, avoid_regions, display_width,
                                                    display_height, media_duration_seconds, folder);
    if (!laid_out.ok()) {
      failures.push_back({"layer " + quoted_caption_text(layer.name) + ": " + laid_out.error().single_line(),
                          is_caption_layout_error(laid_out.error())});
      // Later layers are still laid out to collect their failures, but the plan is not returned
      // once there is one.
      continue;
    }
    const CaptionFont font = layer.style.font.value_or(CaptionFont::sans);
    for (std::size_t c = 0; c < laid_out->cards.size(); ++c) {
      CaptionCard& card = laid_out->cards[c];
      if (!layer.typing_seconds) {
        plan.cards.push_back(std::move(card));
      } else {
        // A typed card is replaced by its frames; the card itself is not appended beside them.
        std::vector<CaptionCard> states = ZUVO_TRY(expand_typed_card(card, c, *layer.typing_seconds, font, folder));
        std::move(states.begin(), states.end(), std::back_inserter(plan.cards));
      }
      // Checked after each card instead of once at the end, so expansion stops soon after the
      // limit is passed.
      ZUVO_TRY(check_overlay_state_count(plan));
    }
  }

  if (!failures.empty()) {
    std::string joined;
    bool every_one_layout = true;
    for (const LayerFailure& failure : failures) {
      if (!joined.empty()) joined += " | ";
      joined += failure.message;
      // One failure of another kind is enough to make the joined error a plain one: a card too
      // tall beside a layer whose cues overlap is not reported as a layout error.
      every_one_layout = every_one_layout && failure.layout;
    }
    if (every_one_layout) return caption_layout_error(std::move(joined));
    return Error(std::move(joined));
  }
  return plan;
}

}  // namespace zuvo
