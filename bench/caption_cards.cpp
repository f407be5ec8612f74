// Caption card drawing: the median time to draw and write one card for a table of styles,
// and the black-layer blur alone on card-sized layers beside a plain four-channel blur of
// the whole layer (for information). Run it on one core (taskset -c 2).
//
//   zuvo_bench caption-cards [ROUNDS]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "captions/caption_card_drawing.h"
#include "captions/caption_font.h"
#include "captions/caption_layout.h"
#include "captions/gaussian_blur.h"
#include "captions/text_drawing.h"
#include "captions/text_metrics.h"

namespace zuvo::bench {
namespace {

namespace fs = std::filesystem;
using CardClock = std::chrono::steady_clock;

// Sorts its own copy, so the caller's list keeps its order. It needs at least one value and takes
// index size / 2: the fourth smallest of the default seven.
double card_median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// One row of the table. frame_width only caps the card's width in bench_card; the style is stored
// already scaled where the row calls for it, because drawing gets it as it is.
struct CardCase {
  const char* name;
  std::uint32_t frame_width;
  float font_px;
  ResolvedCaptionStyle style;
};

// Fills in by hand the measurements draw_caption_text needs, without running the layout. At
// font_px 76 the padding is 27.36 cut to 27, the line height 89.68 rounded to 90, and the height 2
// * 90 + 2 * 27 = 234.
CaptionCardText bench_card(const LoadedFont& face, std::uint32_t frame_width, float font_px) {
  CaptionCardText card;
  card.lines = {"The quick brown fox", "jumps over the lazy dog"};
  card.font_px = font_px;
  card.padding = static_cast<std::uint32_t>(std::max(font_px * 0.36f, 8.0f));
  card.line_height = static_cast<std::uint32_t>(std::lround(font_px * 1.18f));
  std::uint32_t widest = 0;
  for (const auto& line : card.lines) {
    card.line_widths.push_back(text_width(face, line, font_px));
    widest = std::max(widest, card.line_widths.back());
  }
  card.width = std::min(frame_width, widest + 2 * card.padding);
  // The first 2 is the number of lines, so it has to change along with card.lines.
  card.height = 2 * card.line_height + 2 * card.padding;
  card.text_color = {255, 255, 255};
  return card;
}

// Every channel of the whole layer, for the ratio only.
void plain_four_channel_blur(RgbaImage& layer, float sigma) {
  // The blur is split into a pass along rows and one along columns, which costs two kernel lengths
  // per pixel instead of the kernel length squared. The first result stays in floats, so rounding
  // happens once, at the end.
  const std::vector<float> kernel = gaussian_kernel(sigma);
  const auto radius = static_cast<std::int64_t>(kernel.size() / 2);
  const std::int64_t w = layer.width();
  const std::int64_t h = layer.height();
  std::vector<float> across(static_cast<std::size_t>(w * h * 4));
  const auto& bytes = layer.bytes();
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      float sums[4] = {0, 0, 0, 0};
      // The limits on k keep the source column x + k - radius inside the row. With radius 3 and x
      // = 1, k starts at 2, which reads column 0. Weights that fall outside are dropped and not
      // made up for, so pixels past the edge count as zero.
      for (std::int64_t k = std::max<std::int64_t>(0, radius - x);
           k < std::min<std::int64_t>(kernel.size(), w - x + radius); ++k) {
        const std::size_t at = static_cast<std::size_t>((y * w + x + k - radius) * 4);
        for (int c = 0; c < 4; ++c) sums[c] += kernel[static_cast<std::size_t>(k)] * bytes[at + c];
      }
      for (int c = 0; c < 4; ++c) across[static_cast<std::size_t>((y * w + x) * 4 + c)] = sums[c];
    }
  }
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      float sums[4] = {0, 0, 0, 0};
      // Same limits for rows. This pass reads only across, so writing pixels into the layer cannot
      // change sums still to come.
      for (std::int64_t k = std::max<std::int64_t>(0, radius - y);
           k < std::min<std::int64_t>(kernel.size(), h - y + radius); ++k) {
        const std::size_t at = static_cast<std::size_t>(((y + k - radius) * w + x) * 4);
        for (int c = 0; c < 4; ++c) sums[c] += kernel[static_cast<std::size_t>(k)] * across[at + c];
      }
      const auto byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
      layer.set_pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                      {byte(sums[0]), byte(sums[1]), byte(sums[2]), byte(sums[3])});
    }
  }
}

}  // namespace

int run_caption_cards(int argc, char** argv) {
  const std::size_t rounds = argc > 0 ? std::stoul(argv[0]) : 7;
  auto face = resolve_caption_font(CaptionFont::sans);
  if (!face.ok()) {
    std::fprintf(stderr, "caption-cards: %s\n", face.error().single_line().c_str());
    return 1;
  }
  const fs::path folder = fs::temp_directory_path() / ("zuvo-bench-cards-" + std::to_string(::getpid()));
  fs::create_directories(folder);

  ResolvedCaptionStyle hard;
  hard.shadow = TextShadow::hard;
  // Copied from hard, so the outlined row keeps the hard shadow and, before scaling, differs only
  // in its outline.
  ResolvedCaptionStyle thick = hard;
  thick.outline_px = 10.0;
  ResolvedCaptionStyle built_in_soft;
  built_in_soft.shadow = TextShadow::soft;
  ResolvedCaptionStyle blurred;
  blurred.shadow = TextShadow::soft;
  blurred.soft_shadow = SoftShadowStyle{0.6, 30, 0, 4};
  const std::vector<CardCase> cases = {
      {"plain, hard shadow, 1080 wide, scale 76", 1080, 76, hard},
      {"outline_px 10, 3840 wide, scale 270", 3840, 270, scaled_to_frame(thick, 3840)},
      {"built-in soft shadow, scale 134", 1920, 134, built_in_soft},
      {"blur_px 30, 1080 wide, scale 76", 1080, 76, scaled_to_frame(blurred, 1080)},
      {"blur_px 30, 3840 wide, scale 270", 3840, 270, scaled_to_frame(blurred, 3840)},
  };
  // Counts on across all cases and rounds, so no two draws share a file name.
  std::size_t written = 0;
  std::printf("caption-cards: median of %zu rounds per row, one card drawn and written as PNG\n", rounds);
  for (const CardCase& c : cases) {
    const CaptionCardText card = bench_card(face.value(), c.frame_width, c.font_px);
    std::vector<double> seconds;
    for (std::size_t round = 0; round < rounds; ++round) {
      const fs::path path = folder / ("card-" + std::to_string(written++) + ".png");
      const auto start = CardClock::now();
      const Status drawn = draw_caption_text(path, card, face.value(), c.style, std::nullopt);
      // The clock stops before the status check and the removal below, so the time covers drawing
      // and writing the PNG only.
      seconds.push_back(std::chrono::duration<double>(CardClock::now() - start).count());
      if (!drawn.ok()) {
        std::fprintf(stderr, "caption-cards: %s\n", drawn.error().single_line().c_str());
        return 1;
      }
      fs::remove(path);
    }
    std::printf("  %-40s %ux%u card  %8.2f ms\n", c.name, card.width, card.height, card_median(seconds) * 1e3);
  }

  std::printf("blur alone on a card-sized layer of drawn text (black-layer blur vs plain four-channel blur)\n");
  const CaptionCardText layer_card = bench_card(face.value(), 3840, 270);
  for (const float sigma : {1.0f, 8.4f, 30.0f, 107.0f}) {
    RgbaImage layer(layer_card.width, layer_card.height);
    for (std::size_t k = 0; k < layer_card.lines.size(); ++k) {
      // The second line is placed one line_height further down: 97 for the first and 97 + 319 =
      // 416 for the second at this font size of 270.
      draw_text_line(layer, face.value(), layer_card.lines[k], layer_card.font_px, layer_card.padding,
                     layer_card.padding + k * layer_card.line_height, {0, 0, 0, 150});
    }
    std::vector<double> ours;
    std::vector<double> plain;
    for (std::size_t round = 0; round < rounds; ++round) {
      // Each blur changes its layer in place, so each gets a fresh copy, made before its clock
      // starts.
      RgbaImage a = layer;
      auto start = CardClock::now();
      blur_black_layer(a, sigma);
      ours.push_back(std::chrono::duration<double>(CardClock::now() - start).count());
      RgbaImage b = layer;
      start = CardClock::now();
      plain_four_channel_blur(b, sigma);
      plain.push_back(std::chrono::duration<double>(CardClock::now() - start).count());
    }
    // A ratio below 1.00 means blur_black_layer was the faster: 5 ms against 20 ms prints 0.25.
    std::printf("  sigma %5.1f kernel %3zu  %ux%u  %8.2f ms  plain %8.2f ms  ratio %.2f\n", sigma,
                gaussian_kernel_length(sigma), layer.width(), layer.height(), card_median(ours) * 1e3,
                card_median(plain) * 1e3, card_median(ours) / card_median(plain));
  }
  fs::remove_all(folder);
  return 0;
}

}  // namespace zuvo::bench
