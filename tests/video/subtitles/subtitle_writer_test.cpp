/*
 * Checks how cues become SubRip and WebVTT text: layout, escaping, rounding to milliseconds,
 * timestamps and the refusal of cues without length. Cues are built in memory and the output is
 * compared as whole strings, so a change to a single blank line shows. No files or engine are
 * involved.
 */
#include "video/subtitles/subtitle_writer.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "support/float_limits.h"

namespace zuvo {
namespace {

using testing::kInf;
using testing::kNan;

CaptionCue timed_cue(std::string text, double start, double end) {
  CaptionCue cue;
  cue.text = std::move(text);
  cue.start_seconds = start;
  cue.end_seconds = end;
  return cue;
}

// Folds success and failure into one string, so both compare with the same EXPECT_EQ and an
// unexpected refusal shows its message instead of being dereferenced.
std::string written_text(const Result<std::string>& text) { return text.ok() ? *text : text.error().single_line(); }

TEST(SubtitleWriterTest, TheWorkedExampleInBothFormats) {
  const std::vector<CaptionCue> cues = {timed_cue("Hello there.", 0.0, 1.25), timed_cue("A & B", 1.5, 2.0)};
  EXPECT_EQ(written_text(write_subtitles(cues, SubtitleFormat::srt)),
            "1\n"
            "00:00:00,000 --> 00:00:01,250\n"
            "Hello there.\n"
            "\n"
            "2\n"
            "00:00:01,500 --> 00:00:02,000\n"
            "A &amp; B\n"
            "\n");
  EXPECT_EQ(written_text(write_subtitles(cues, SubtitleFormat::vtt)),
            "WEBVTT\n"
            "\n"
            "1\n"
            "00:00:00.000 --> 00:00:01.250\n"
            "Hello there.\n"
            "\n"
            "2\n"
            "00:00:01.500 --> 00:00:02.000\n"
            "A &amp; B\n"
            "\n");
  EXPECT_EQ(written_text(write_subtitles({}, SubtitleFormat::srt)), "");
  EXPECT_EQ(written_text(write_subtitles({}, SubtitleFormat::vtt)), "WEBVTT\n\n");
}

TEST(SubtitleWriterTest, TextsAreEscapedOnceAndKeepTheirLines) {
  // The text already holds an entity, which must come out as &amp;lt; and not be taken as escaped.
  // Escaping ampersands after angle brackets would also turn the new &lt; of the first tag into
  // &amp;lt;.
  const auto text = write_subtitles({timed_cue("<i>&lt;</i>\nline two", 0.0, 1.0)}, SubtitleFormat::srt);
  EXPECT_EQ(written_text(text), "1\n00:00:00,000 --> 00:00:01,000\n&lt;i&gt;&amp;lt;&lt;/i&gt;\nline two\n\n");
}

TEST(SubtitleWriterTest, MillisecondsAndTimestamps) {
  // Halves round up: 0.0625 s is 62.5 ms and gives 63, where rounding to even would give 62.
  // Negative values and NaN become 0, and infinity becomes the largest count.
  const struct {
    double seconds;
    std::uint64_t milliseconds;
  } rounding[] = {
      {0.0, 0},        {-0.0, 0},         {1.0625, 1063},     {0.0625, 63},   {-1.0625, 0},
      {-0.0004, 0},    {kNan, 0},         {1.0001, 1000},     {1.0004, 1000},   
      {360000.0, 360000000}, {kInf, std::numeric_limits<std::uint64_t>::max()},
  };
  for (const auto& c : rounding) EXPECT_EQ(subtitle_milliseconds(c.seconds), c.milliseconds) << c.seconds;

  // 62345 ms is one minute, two seconds and 345 ms. Hours neither wrap at 24 nor stop at two
  // digits: 360000000 / 3600000 is 100.
  const struct {
    std::uint64_t milliseconds;
    const char* srt;
    const char* vtt;
  } stamps[] = {
      {0, "00:00:00,000", "00:00:00.000"},
      {62345, "00:01:02,345", "00:01:02.345"},
      {86399999, "23:59:59,999", "23:59:59.999"},
      {86400000, "24:00:00,000", "24:00:00.000"},
      {360000000, "100:00:00,000", "100:00:00.000"},
  };
  for (const auto& c : stamps) {
    EXPECT_EQ(subtitle_timestamp(c.milliseconds, SubtitleFormat::srt), c.srt);
    EXPECT_EQ(subtitle_timestamp(c.milliseconds, SubtitleFormat::vtt), c.vtt);
  }
  EXPECT_EQ(written_text(write_subtitles({timed_cue("late", 360000.0, 360001.5)}, SubtitleFormat::srt)),
            "1\n100:00:00,000 --> 100:00:01,500\nlate\n\n");
}

TEST(SubtitleWriterTest, ACueThatCollapsesIsNamedByItsNumber) {
  // Times are compared after rounding, and the end must be the larger. The first row gives 1000
  // and 1000, the negative pair 0 and 0, and the NaN end 0 against a start of 1000.
  const struct {
    const char* name;
    CaptionCue second;
  } cases[] = {
      {"within one millisecond", timed_cue("b", 1.0001, 1.0004)},
      {"reversed", timed_cue("b", 2.0, 1.5)},
      {"both negative", timed_cue("b", -2.0, -1.0)},
      {"a NaN end", timed_cue("b", 1.0, kNan)},
  };
  for (const auto& c : cases) {
    for (const auto format : {SubtitleFormat::srt, SubtitleFormat::vtt}) {
      EXPECT_EQ(written_text(write_subtitles({timed_cue("a", 0.0, 1.0), c.second}, format)),
                "cue 2 collapses at millisecond precision")
          << c.name;
    }
  }
}

}  // namespace
}  // namespace zuvo
