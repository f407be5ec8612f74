/*
 * Checks how numbers and text are written into FFmpeg arguments: seconds with a fixed count of
 * decimals, other numbers as the shortest text that reads back to the same double, and option
 * values escaped for a filter graph. The table tests compare exact strings, so a change of one
 * digit or backslash fails. The last test hands an escaped file name to the installed ffmpeg,
 * which shows that the escaping agrees with its real parsers.
 */
#include "video/ffmpeg/ffmpeg_numbers.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/child_process.h"
#include "support/float_limits.h"
#include "support/media_fixtures.h"
#include "support/temp_workspace.h"

namespace zuvo {
namespace {

TEST(FfmpegNumbersTest, SecondsHaveExactlySixDecimals) {
  // The sixth decimal is rounded, not cut off: 1.0000006 becomes 1.000001, while 0.0000004 falls
  // to 0.000000.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0, "0.000000"},       {1.5, "1.500000"},         {2.495, "2.495000"},
      {0.0000004, "0.000000"}, {1.0000006, "1.000001"}, {12345.6789012, "12345.678901"},
      {3600, "3600.000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(ffmpeg_seconds(c.value), c.text) << c.value;
}

TEST(FfmpegNumbersTest, RatesAndSpeedsUseTheShortestExactDecimal) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.75, "0.75"},
      {2, "2"},
      {30000.0 / 1001.0, "29.97002997002997"},
      {1.1, "1.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-35, "-35"},
      {1e21, "1000000000000000000000"},  // never an exponent
      {0.00001, "0.00001"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortest_decimal(c.value), c.text) << c.value;
}

TEST(FfmpegNumbersTest, FilterValuesAreEscapedForTheOptionAndGraphParsers) {
  // Two parsers each strip one level of backslashes. The colon in `a:b` gets two: the graph parser
  // leaves `a\:b` and the option parser then `a:b`. A comma or bracket matters to the graph parser
  // alone and gets one.
  const struct {
    const char* text;
    const char* escaped;
  } cases[] = {
      {"plain.wav", "plain.wav"},
      {"a:b", "a\\\\:b"},
      {"it's", "it\\\\\\'s"},
      {"back\\slash", "back\\\\\\\\slash"},
      {"one, two; [x]", "one\\, two\\; \\[x\\]"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_filter_value(c.text), c.escaped) << c.text;
}

// Evidence scores: shortest round trip, a fraction always, exponents outside [1e-4, 1e16).
TEST(FfmpegNumbersTest, ShortestDecimalWithExponent) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.5, "0.5"},          {1.0, "1.0"},           {0.0, "0.0"},           {-0.0, "-0.0"},
      {0.41, "0.41"},        {0.003, "0.003"},       {0.0001, "0.0001"},     {0.000025, "2.5e-5"},
      {0.00001, "1e-5"},     {9.99e-5, "9.99e-5"},   {1e-300, "1e-300"},     {0.1 + 0.2, "0.30000000000000004"},
      {9999999999999998.0, "9999999999999998.0"},    {1e16, "1e16"},         {1.5e16, "1.5e16"},
      {-2.5e-5, "-2.5e-5"},  {testing::kInf, "inf"}, {-testing::kInf, "-inf"}, {testing::kNan, "NaN"},
  };
  // Comparing text tells -0.0 from 0.0 and lets NaN match, neither of which a comparison of
  // doubles would do.
  for (const auto& c : cases) EXPECT_EQ(shortest_decimal_with_exponent(c.value), c.text) << c.text;
}

// The escaped name must reach FFmpeg's `amovie` source intact, quotes, colons and brackets included.
TEST(FfmpegNumbersTest, EscapedFileNameOpensInARealFilterGraph) {
  testing::TempWorkspace workspace;
  const auto odd = workspace.root() / "it's a [take]: one, two; three.m4a";
  std::filesystem::copy_file(testing::media_fixture(testing::Media::audio_only), odd);
  platform::ChildCommand command;
  command.program = "ffmpeg";
  // The null muxer leaves no output file to clean up.
  command.args = {"-hide_banner", "-nostdin", "-v", "error", "-filter_complex",
                  "amovie=" + escape_filter_value(odd.string()) + ",atrim=end=0.1[out]", "-map", "[out]", "-f", "null",
                  "-"};
  const auto output = testing::run_blocking(command);
  EXPECT_TRUE(output.exit.success()) << output.stderr_lines.kept_text();
}

}  // namespace
}  // namespace zuvo
