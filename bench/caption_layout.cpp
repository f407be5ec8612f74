// Caption layout: a 500-cue layer in the default style on a 1080x1920 frame, laid out and
// drawn by fit_caption_text; then the same cards drawn again alone, for the share of the
// time spent drawing. Run it on one core (taskset -c 2).
//
//   zuvo_bench caption-layout [ROUNDS]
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
#include "captions/caption_style_check.h"
#include "captions/text_metrics.h"

namespace zuvo::bench {
namespace {

namespace fs = std::filesystem;
using LayoutClock = std::chrono::steady_clock;

constexpr std::size_t kLayoutBenchCues = 500;
constexpr std::uint32_t kLayoutBenchWidth = 1080;
constexpr std::uint32_t kLayoutBenchHeight = 1920;

// At least one value is needed; the copy is sorted, not the caller's list. With the default three
// rounds this is index 1, the true middle.
double layout_median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Two to five words per cue, half a second each, from a fixed list.
std::vector<CaptionCue> layout_bench_cues() {
  static const char* const words[] = {"the",      "caption", "layout", "keeps",  "every",  "word",
                                      "readable", "across",  "short",  "clips",  "without", "surprises",
                                      "while",    "faces",   "stay",   "clear",  "of",      "text"};
  const std::size_t word_count = std::size(words);
  std::vector<CaptionCue> cues;
  // Runs on across cues, so the next cue begins where the last one stopped: "the caption", then
  // "layout keeps every". The modulo below wraps it after the 18 words.
  std::size_t next = 0;
  for (std::size_t i = 0; i < kLayoutBenchCues; ++i) {
    CaptionCue cue;
    cue.start_seconds = 0.5 * static_cast<double>(i);
    // Each cue ends exactly where the next starts; multiples of 0.5 have no rounding in a double.
    // The last cue ends at 250 s.
    cue.end_seconds = cue.start_seconds + 0.5;
    // Lengths cycle through 2, 3, 4 and 5 words, so four cues use 14 words and line wrapping meets
    // different amounts of text.
    const std::size_t length = 2 + i % 4;
    for (std::size_t k = 0; k < length; ++k) {
      if (k > 0) cue.text += ' ';
      cue.text += words[next++ % word_count];
    }
    cues.push_back(std::move(cue));
  }
  return cues;
}

// The card of a default-style layout again, from its text and scale, as the layout drew it.
CaptionCardText redrawn_card(const LoadedFont& face, const CaptionCard& card) {
  const float s = card.typography->rendered_font_px;
  const auto pad = static_cast<std::uint32_t>(std::max(std::llround(s * 0.36f), 8LL));
  // 0.78 of 1080 is 842.4, rounded to 842. At a font size of 76 the padding is 27 on each side,
  // which leaves 842 - 54 = 788 pixels for the words.
  const auto max_width = static_cast<std::uint32_t>(std::llround(0.78 * kLayoutBenchWidth));
  CaptionCardText out;
  out.lines = wrap_caption_words(card.text, max_width - 2 * pad, face, s).value();
  std::uint32_t widest = 0;
  for (const std::string& line : out.lines) {
    out.line_widths.push_back(text_width(face, line, s));
    widest = std::max(widest, out.line_widths.back());
  }
  out.padding = pad;
  out.line_height = static_cast<std::uint32_t>(std::llround(s * static_cast<float>(kDefaultLineSpacing)));
  // Width and height are both capped at the frame, so a card never exceeds it, even with many
  // lines.
  out.width = std::min(kLayoutBenchWidth, widest + 2 * pad);
  out.height = std::min<std::uint32_t>(kLayoutBenchHeight,
                                       out.line_height * static_cast<std::uint32_t>(out.lines.size()) + 2 * pad);
  out.font_px = s;
  out.text_color = {255, 255, 255};
  return out;
}

}  // namespace

int run_caption_layout(int argc, char** argv) {
  const std::size_t rounds = argc > 0 ? std::stoul(argv[0]) : 3;
  const fs::path root = fs::temp_directory_path() / ("zuvo-bench-layout-" + std::to_string(::getpid()));
  fs::create_directories(root);
  const std::vector<CaptionCue> cues = layout_bench_cues();
  const CaptionStyle style;

  std::vector<double> layout_seconds;
  CaptionPlan last_plan;
  for (std::size_t round = 0; round < rounds; ++round) {
    // A new folder each round, removed after it, so no round finds cards from an earlier one.
    const fs::path folder = root / ("layer-" + std::to_string(round));
    fs::create_directories(folder);
    const auto start = LayoutClock::now();
    auto plan = fit_caption_text(cues, style, {}, kLayoutBenchWidth, kLayoutBenchHeight, 300, folder);
    layout_seconds.push_back(std::chrono::duration<double>(LayoutClock::now() - start).count());
    if (!plan.ok()) {
      std::fprintf(stderr, "caption-layout: %s\n", plan.error().single_line().c_str());
      return 1;
    }
    // Only the text and typography of the kept cards are used later, so their folder can be
    // deleted next.
    last_plan = std::move(plan).value();
    fs::remove_all(folder);
  }

  // The drawing alone: every card of the last plan drawn and written once more.
  const LoadedFont face = resolve_caption_font(CaptionFont::sans).value();
  const ResolvedCaptionStyle resolved = check_caption_style(style).value();
  const fs::path drawn = root / "drawn";
  fs::create_directories(drawn);
  std::vector<double> draw_seconds;
  for (std::size_t i = 0; i < last_plan.cards.size(); ++i) {
    // Wrapping and measuring happen here, ahead of the clock, so the span covers drawing and
    // writing alone.
    const CaptionCardText card = redrawn_card(face, last_plan.cards[i]);
    const auto start = LayoutClock::now();
    const Status written = draw_caption_text(drawn / ("card-" + std::to_string(i) + ".png"), card, face, resolved,
                                             std::nullopt);
    draw_seconds.push_back(std::chrono::duration<double>(LayoutClock::now() - start).count());
    if (!written.ok()) {
      std::fprintf(stderr, "caption-layout: %s\n", written.error().single_line().c_str());
      return 1;
    }
  }
  fs::remove_all(root);

  double draw_total = 0;
  // Summed over all cards, not a median, because it is set against one whole layer: 3 s of drawing
  // beside a 4 s layer prints 75.0 %.
  for (double s : draw_seconds) draw_total += s;
  const double layer = layout_median(layout_seconds);
  // The plan must hold at least one card; the scale printed is that of the first.
  const auto& typography = *last_plan.cards.front().typography;
  std::printf("caption-layout: %zu cues, default style, %ux%u, scale %.0f, median of %zu rounds\n",
              kLayoutBenchCues, kLayoutBenchWidth, kLayoutBenchHeight, typography.rendered_font_px, rounds);
  std::printf("  whole layer laid out and drawn   %8.3f s  (budget 20 s)\n", layer);
  // Divides by the cue count, not by the number of cards; that is how 20 s for the layer becomes
  // 40 ms per card.
  std::printf("  per card (layer / %zu)           %8.2f ms  (budget 40 ms)\n", kLayoutBenchCues,
              layer / kLayoutBenchCues * 1e3);
  std::printf("  drawing one card, median         %8.2f ms\n", layout_median(draw_seconds) * 1e3);
  std::printf("  share spent drawing              %8.1f %%\n", 100 * draw_total / layer);
  return 0;
}

}  // namespace zuvo::bench
