// Reading FFmpeg's silencedetect lines: the numbers after the markers, the
// pairing of starts and ends, and the clamps to the media's timeline.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "video/silence/silence_detection.h"

namespace zuvo {
namespace {

// There are three outcomes: an error, a successful result with no value when the marker is not on
// the line, and a number. The number is the word after the marker's first occurrence, with spaces
// and tabs skipped, so later words or a second marker do not matter.
TEST(ParseSilenceValueTest, TheFirstWordAfterTheFirstMarker) {
  const struct {
    const char* line;
    const char* marker;
    std::optional<double> value;
  } cases[] = {
      {"[silencedetect @ 0x1] silence_start: 1.00002", "silence_start:", 1.00002},
      {"[silencedetect @ 0x1] silence_end: 2.50006 | silence_duration: 1.5001", "silence_end:", 2.50006},
      {"[silencedetect @ 0x1] silence_end: 2.50006 | silence_duration: 1.5001", "silence_start:", std::nullopt},
      {"silence_start:\t  -0.5  trailing words", "silence_start:", -0.5},
      {"silence_start: 3 silence_start: 4", "silence_start:", 3},
  };
  for (const auto& c : cases) {
    const auto value = parse_silence_value(c.line, c.marker);
    ASSERT_TRUE(value.ok()) << c.line;
    EXPECT_EQ(*value, c.value) << c.line;
  }
}

// The word ends at white space only, so "2.5|" is taken whole and fails as a number; it is not cut
// to 2.5. A marker with nothing after it is an error too, unlike a line without the marker.
TEST(ParseSilenceValueTest, UnreadableNumbersNameTheirMarker) {
  const struct {
    const char* line;
    const char* marker;
    std::string message;
  } cases[] = {
      {"silence_start:", "silence_start:",
       "could not parse silence_start: value from FFmpeg output: cannot parse float from empty string"},
      {"silence_end: 2.5| silence_duration: 1", "silence_end:",
       "could not parse silence_end: value from FFmpeg output: invalid float literal"},
  };
  for (const auto& c : cases) {
    const auto value = parse_silence_value(c.line, c.marker);
    ASSERT_FALSE(value.ok()) << c.line;
    EXPECT_EQ(value.error().single_line(), c.message);
  }
}

// Ends each line, the last included, with a newline.
std::string filter_lines(std::initializer_list<std::string> lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

std::string start_line(const std::string& seconds) { return "[silencedetect @ 0x55d] silence_start: " + seconds; }
// The reported length is a fixed 9 that matches no pair in these tests. Expected lengths such as
// 1.5 for 1 to 2.5 therefore show that the length is worked out from the two times and not read
// from this field.
std::string end_line(const std::string& seconds) {
  return "[silencedetect @ 0x55d] silence_end: " + seconds + " | silence_duration: 9";
}

using Intervals = std::vector<std::array<double, 3>>;

// Turns each interval into {start, end, length} for comparison in one step. A failed parse is
// recorded and gives an empty list, because a fatal ASSERT cannot be used in a function that
// returns a value.
Intervals intervals_of(const std::string& stderr_text, double duration) {
  const auto parsed = silence_intervals_from_stderr(stderr_text, duration);
  EXPECT_TRUE(parsed.ok()) << parsed.error().single_line();
  Intervals out;
  if (!parsed.ok()) return out;
  for (const auto& i : *parsed) out.push_back({i.start_seconds, i.end_seconds, i.duration_seconds});
  return out;
}

// Start and end are clamped to the media, but the length keeps the unclamped difference: -0.25 to
// 1 becomes 0 to 1 with length 1.25, and 4 to 5.5 in 5 s of media becomes 4 to 5 with length 1.5.
// A start left open closes at the duration, unless it is at or past it. An end that does not come
// after its start drops the pair and uses up the start, so the later end at 3 finds nothing to
// close.
TEST(SilenceIntervalsTest, PairsStartsWithEndsAndClampsToTheMedia) {
  const struct {
    const char* name;
    std::string stderr_text;
    double duration;
    Intervals expected;
  } cases[] = {
      {"plain pair", filter_lines({start_line("1"), end_line("2.5")}), 5, {{1, 2.5, 1.5}}},
      {"negative start keeps the reported length", filter_lines({start_line("-0.25"), end_line("1")}), 5,
       {{0, 1, 1.25}}},
      {"end beyond the media", filter_lines({start_line("4"), end_line("5.5")}), 5, {{4, 5, 1.5}}},
      {"open at the end closes at the duration", filter_lines({start_line("4.2")}), 5, {{4.2, 5, 5 - 4.2}}},
      {"open start at or past the duration is dropped", filter_lines({start_line("5")}), 5, {}},
      {"end without a start", filter_lines({end_line("1")}), 5, {}},
      {"end not after the start", filter_lines({start_line("2"), end_line("2"), end_line("3")}), 5, {}},
      {"a second start replaces the first", filter_lines({start_line("1"), start_line("1.5"), end_line("2")}), 5,
       {{1.5, 2, 0.5}}},
      {"start and end on one line", filter_lines({start_line("1") + " " + "silence_end: 2"}), 5, {{1, 2, 1}}},
      {"carriage returns", start_line("1") + "\r\n" + end_line("2") + "\r\n", 5, {{1, 2, 1}}},
      {"after a progress line on the same line",
       "size=N/A time=00:00:00.02 bitrate=N/A speed= 130x    \r" + filter_lines({start_line("1"), end_line("2")}), 5,
       {{1, 2, 1}}},
      {"nothing found", "size=N/A time=00:00:05.00 bitrate=N/A\n", 5, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(intervals_of(c.stderr_text, c.duration), c.expected) << c.name;
}

// A marker counts only on a line tagged by the silencedetect filter. Without that rule a file name
// or title could add a false start, and the "silence_end: x" comment would make the whole reading
// fail.
TEST(SilenceIntervalsTest, OnlyTheFilterLinesCount) {
  // The input's name and its metadata are echoed on standard error too.
  const std::string echoed =
      "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '/w/silence_start: 1.mp4':\n"
      "    title           : silence_start: 0.2\n"
      "    comment         : silence_end: x\n";
  EXPECT_EQ(intervals_of(echoed, 5), Intervals{});
  EXPECT_EQ(intervals_of(echoed + filter_lines({start_line("3"), end_line("4")}), 5), (Intervals{{3, 4, 1}}));
  // A tag naming the filter's instance counts too; another filter's does not.
  EXPECT_EQ(intervals_of(filter_lines({"[Parsed_silencedetect_0 @ 0x7f] silence_start: 1",
                                       "[Parsed_silencedetect_0 @ 0x7f] silence_end: 2 | silence_duration: 1",
                                       "[volumedetect @ 0x7e] silence_start: 3"}),
                         5),
            (Intervals{{1, 2, 1}}));
}

// The error replaces the whole result: the start at 1 is not closed at the duration, and no
// partial list is returned.
TEST(SilenceIntervalsTest, AnUnreadableNumberEndsTheReading) {
  const auto parsed = silence_intervals_from_stderr(filter_lines({start_line("1"), end_line("soon")}), 5);
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().single_line(),
            "could not parse silence_end: value from FFmpeg output: invalid float literal");
}

// Both ends of each range are allowed. NaN is refused for either setting, although each comparison
// with NaN is false, so the check cannot rely on "too small" or "too large" being true. In the
// last case both settings are out of range, and the noise message is the one returned.
TEST(SilenceSettingsTest, RangesAreInclusiveAndNoiseIsCheckedFirst) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::string noise = "noise_db must be between -100 and 0";
  const std::string minimum = "minimum_duration_seconds must be between 0.05 and 60";
  const struct {
    double noise_db;
    double minimum_seconds;
    std::string message;
  } cases[] = {
      {-100, 0.05, ""}, {0, 60, ""},          {-35, 0.8, ""},          {-100.5, 0.8, noise}, {0.1, 0.8, noise},
      {nan, 0.8, noise}, {-inf, 0.8, noise},  {-35, 0.04, minimum},    {-35, 60.01, minimum},
      {-35, nan, minimum}, {-35, inf, minimum}, {1, 0.01, noise},
  };
  for (const auto& c : cases) {
    const auto checked = check_silence_settings(c.noise_db, c.minimum_seconds);
    // An empty expected message stands for accepted settings.
    EXPECT_EQ(checked.ok() ? "" : checked.error().single_line(), c.message) << c.noise_db << " " << c.minimum_seconds;
  }
}

// Whole numbers have no decimal point, small ones no exponent (-0.00001, not -1e-05), and a third
// gets just enough digits to read back as the same double.
TEST(SilenceFilterTest, NumbersInTheirShortestPlainForm) {
  EXPECT_EQ(silencedetect_filter(-35, 0.8), "silencedetect=n=-35dB:d=0.8");
  EXPECT_EQ(silencedetect_filter(-100, 60), "silencedetect=n=-100dB:d=60");
  EXPECT_EQ(silencedetect_filter(-0.00001, 0.05), "silencedetect=n=-0.00001dB:d=0.05");
  EXPECT_EQ(silencedetect_filter(-42.5, 1.0 / 3), "silencedetect=n=-42.5dB:d=0.3333333333333333");
}

// The total adds the stored lengths and not end minus start: 1.5 + 0.5 = 2, where the clamped
// times would give 1.25 + 0.5 = 1.75.
TEST(SilenceDetectionTest, CountsTotalsAndWritesTheResultKeysInOrder) {
  const auto detection = make_silence_detection("media/talk.mp4", {{0, 1.25, 1.5}, {3, 3.5, 0.5}}, 4, -35, 0.8);
  EXPECT_EQ(detection.silence_count.value, 2u);
  EXPECT_EQ(detection.total_silence_seconds, 2.0);
  // Compared as text, so the order of the keys is fixed, and so is the number style: seconds and
  // decibels keep a decimal point even when whole (4.0), while the count is a plain integer.
  EXPECT_EQ(to_compact_json(write_record(detection)),
            R"({"input_path":"media/talk.mp4","duration_seconds":4.0,"noise_db":-35.0,"minimum_duration_seconds":0.8,)"
            R"("silence_count":2,"total_silence_seconds":2.0,"intervals":[)"
            R"({"start_seconds":0.0,"end_seconds":1.25,"duration_seconds":1.5},)"
            R"({"start_seconds":3.0,"end_seconds":3.5,"duration_seconds":0.5}]})");
  // With no intervals the count and the total are zero, not absent.
  const auto none = make_silence_detection("a.mp4", {}, 4, -35, 0.8);
  EXPECT_EQ(none.silence_count.value, 0u);
  EXPECT_EQ(none.total_silence_seconds, 0.0);
}

}  // namespace
}  // namespace zuvo
