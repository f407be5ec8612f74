/*
 * Draws each picture's number into it as bars, and reads the number back from decoded gray
 * pictures. Writing and reading share one bar count, so bit b is looked for in the bar that drew
 * it.
 */
#include "support/numbered_pictures.h"

namespace zuvo::testing {
namespace {

constexpr int kBars = 11;
// Bars are drawn at video black and white (16 and 235); a blend falls between.
constexpr int kWhiteAbove = 170;
constexpr int kBlackBelow = 80;

}  // namespace

FixtureRecipe numbered_clip(std::string file_name, std::string rate, int first_number) {
  // Eleven bars hold numbers up to 2047: at 30 pictures a second, a clip numbered from 1023 ends
  // at 1112.
  const std::string number = "(N+" + std::to_string(first_number) + ")";
  const std::string bars = "color=c=black:size=160x90:rate=" + rate +
                           ":duration=3,format=gray,geq=lum='if(bitand(" + number + "\\,pow(2\\,floor(X*" +
                           std::to_string(kBars) + "/W)))\\,235\\,16)',format=yuv420p";
  return {std::move(file_name),
          {"-f", "lavfi", "-i", bars, "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=3", "-c:v",
           "libx264", "-preset", "superfast", "-bf", "2", "-g", "30", "-c:a", "aac", "-shortest"}};
}

std::vector<std::optional<int>> picture_numbers(const GrayFrames& frames) {
  std::vector<std::optional<int>> numbers;
  const int row = frames.height / 2;
  for (const GrayFrame& frame : frames.frames) {
    std::optional<int> number = 0;
    for (int bar = 0; bar < kBars && number; ++bar) {
      // Reads the middle of the bar, away from its blurred edges: at width 160, bar 0 at x 7 and
      // bar 10 at x 152.
      const int level = frames.pixel(frame, (2 * bar + 1) * frames.width / (2 * kBars), row);
      if (level > kWhiteAbove) {
        *number |= 1 << bar;
      } else if (level >= kBlackBelow) {
        // An empty number also ends the loop over the bars.
        number.reset();
      }
    }
    numbers.push_back(number);
  }
  return numbers;
}

}  // namespace zuvo::testing
