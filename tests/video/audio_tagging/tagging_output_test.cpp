/*
 * Builds the text an audio tagger prints, one event line for each of the 527 classes between two
 * log lines, and checks what read_class_scores makes of it. The helpers stack: one formats a line,
 * the next makes the full set, the last wraps lines in log text. One test varies how that text is
 * spread over the two streams; the other spoils or rewrites a single line and expects either an
 * exact error message or an exact score.
 */
#include "video/audio_tagging/tagging_output.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zuvo {
namespace {

// The program's answer: a log line, then one event per slot, slot i scoring i / 1000.
std::string event_line(std::size_t slot, const std::string& index, const std::string& prob, const std::string& tail = ")") {
  // The slot goes only into the name; index and probability are free text, so a case can make them
  // disagree or malformed.
  return "AudioEvent(name=\"Class " + std::to_string(slot) + "\", index=" + index + ", prob=" + prob + tail;
}
std::vector<std::string> event_lines() {
  std::vector<std::string> lines;
  for (std::size_t slot = 0; slot < kAudioSetClassCount; ++slot) {
    // std::to_string prints six decimals, so slot 47 gives "0.047000", which parses to the same
    // double as the literal 0.047 and allows exact comparison.
    lines.push_back(event_line(slot, std::to_string(slot), std::to_string(static_cast<double>(slot) / 1000)));
  }
  return lines;
}
// The ending applies to event lines only; the two log lines keep a plain line feed.
std::string tagger_output_text(const std::vector<std::string>& lines, const std::string& ending = "\n") {
  std::string text = "Loading model...\n";
  for (const auto& line : lines) text += line + ending;
  return text + "Done\n";
}

TEST(TaggingOutputTest, ReadsEventsFromEitherStreamAmongLogLines) {
  const std::string events = tagger_output_text(event_lines());
  for (const bool on_stdout : {true, false}) {
    auto scores = on_stdout ? read_class_scores(events, "log on the other stream\n")
                            : read_class_scores("--print-args output\n", events);
    ASSERT_TRUE(scores.ok()) << scores.error().single_line();
    EXPECT_EQ((*scores)[0], 0.0);
    EXPECT_EQ((*scores)[47], 0.047);
    EXPECT_EQ((*scores)[526], 0.526);
  }
  // Split between the streams, with carriage returns, in any order.
  auto lines = event_lines();
  // After reversing, the first 200 lines hold slots 526 to 327 and the rest 326 to 0, so a score
  // can only be placed by its index field, not by its position.
  std::reverse(lines.begin(), lines.end());
  const std::vector<std::string> first(lines.begin(), lines.begin() + 200);
  const std::vector<std::string> rest(lines.begin() + 200, lines.end());
  auto split = read_class_scores(tagger_output_text(first, "\r\n"), tagger_output_text(rest));
  ASSERT_TRUE(split.ok()) << split.error().single_line();
  EXPECT_EQ((*split)[300], 0.3);
  // A last line without its break on standard output still meets the separating break.
  const auto all = event_lines();
  // Standard output is slot 0's line alone and the other text opens with a log line; joined
  // without a break, the two would run together.
  auto unterminated = read_class_scores(all[0], tagger_output_text(std::vector(all.begin() + 1, all.end())));
  EXPECT_TRUE(unterminated.ok());
}

TEST(TaggingOutputTest, EventLinesAreCheckedOneByOne) {
  struct Case {
    const char* name;
    // Replaces the line of slot 5 (none: drops it).
    std::optional<std::string> line;
    // None: accepted, with slot 5 scoring `score`.
    std::optional<std::string> message;
    double score = 0;
  };
  // Range checks come after parsing: 18446744073709551616 is 2^64 and fails as a number, while one
  // less still parses and is refused as a class. Index 4 is a duplicate because slot 4's own line
  // is still there. An AudioEvent line lacking a field is an error, but a line of another kind is
  // skipped, leaving 526 classes.
  const std::vector<Case> cases = {
      {"526 lines", std::nullopt, "incomplete audio model output; expected all 527 classes"},
      {"index 527", event_line(5, "527", "0.1"), "invalid or duplicate audio class score"},
      {"a duplicate index", event_line(5, "4", "0.1"), "invalid or duplicate audio class score"},
      {"above one", event_line(5, "5", "1.0000001"), "invalid or duplicate audio class score"},
      {"nan", event_line(5, "5", "nan"), "invalid or duplicate audio class score"},
      {"infinity", event_line(5, "5", "inf"), "invalid or duplicate audio class score"},
      {"negative", event_line(5, "5", "-0.1"), "invalid or duplicate audio class score"},
      {"exactly one", event_line(5, "5", "1"), std::nullopt, 1.0},
      {"exponent", event_line(5, "5", "2.5e-5"), std::nullopt, 2.5e-5},
      {"plus sign", event_line(5, "+5", "0.5"), std::nullopt, 0.5},
      {"minus sign", event_line(5, "-5", "0.5"), "invalid digit found in string"},
      {"two parentheses", event_line(5, "5", "0.25", "))"), std::nullopt, 0.25},
      {"spaces inside the parenthesis", event_line(5, "5", " 0.75 "), std::nullopt, 0.75},
      {"no parenthesis", event_line(5, "5", "0.125", ""), std::nullopt, 0.125},
      {"empty index", event_line(5, "", "0.5"), "cannot parse integer from empty string"},
      {"lone plus", event_line(5, "+", "0.5"), "invalid digit found in string"},
      {"spaced index", event_line(5, " 5", "0.5"), "invalid digit found in string"},
      {"huge index", event_line(5, "18446744073709551616", "0.5"), "number too large to fit in target type"},
      {"largest index", event_line(5, "18446744073709551615", "0.5"), "invalid or duplicate audio class score"},
      {"empty probability", event_line(5, "5", ""), "cannot parse float from empty string"},
      {"word probability", event_line(5, "5", "high"), "invalid float literal"},
      {"comma probability", event_line(5, "5", "0,5"), "invalid float literal"},
      {"no index", "AudioEvent(name=\"Class 5\" prob=0.5)", "missing class index"},
      {"no probability", "AudioEvent(name=\"Class 5\", index=5, p=0.5)", "missing probability"},
      {"not an event", "Event(name=\"Class 5\", index=5, prob=0.5)", "incomplete audio model output; expected all 527 classes"},
  };
  for (const auto& c : cases) {
    auto lines = event_lines();
    if (c.line) {
      lines[5] = *c.line;
    } else {
      // Later lines move up but keep their own indexes, so only class 5 goes missing.
      lines.erase(lines.begin() + 5);
    }
    auto scores = read_class_scores(tagger_output_text(lines), "");
    if (c.message) {
      // A failed ASSERT leaves the whole test, so error() is not read from a successful result and
      // later cases do not run.
      ASSERT_FALSE(scores.ok()) << c.name;
      EXPECT_EQ(scores.error().single_line(), *c.message) << c.name;
    } else {
      ASSERT_TRUE(scores.ok()) << c.name << ": " << scores.error().single_line();
      EXPECT_EQ((*scores)[5], c.score) << c.name;
    }
  }
}

}  // namespace
}  // namespace zuvo
