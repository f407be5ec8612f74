/*
 * Checks the two steps from transcript words to captions: words_to_caption_cues makes one cue for
 * each word, clips its end and refuses words without usable timing, and group_caption_words then
 * joins such cues into longer ones. Both return either cues or an error, and cues_text turns
 * either into one string, so a table can state both outcomes in the same column.
 */
#include "video/subtitles/caption_word_cues.h"

#include <optional>

#include <gtest/gtest.h>

#include "support/float_limits.h"

namespace zuvo {
namespace {

using testing::kInf;
using testing::kNan;

TranscriptWord timed_word(std::string id, std::string text, double start, double end) {
  TranscriptWord word;
  word.id = std::move(id);
  word.text = std::move(text);
  word.start_seconds = start;
  word.end_seconds = end;
  return word;
}

// Leaves the remaining fields at their defaults, which the whole-cue comparisons below rely on.
CaptionCue word_cue(std::string text, double start, double end) {
  CaptionCue cue;
  cue.text = std::move(text);
  cue.start_seconds = start;
  cue.end_seconds = end;
  return cue;
}

// "text [start, end]" per cue, or the error.
std::string cues_text(const Result<std::vector<CaptionCue>>& cues) {
  // An error becomes its message, while success with no cues gives an empty string.
  if (!cues.ok()) return cues.error().single_line();
  std::string out;
  for (const auto& cue : *cues) {
    if (!out.empty()) out += " | ";
    // Numbers are printed through Json, which keeps the sign of a zero, so -0.0 and 0.0 can be
    // told apart.
    out += cue.text + " [" + Json(cue.start_seconds).dump() + ", " + Json(cue.end_seconds).dump() + "]";
  }
  return out;
}

TEST(WordsToCaptionCuesTest, EndsAreClippedAndUnusableWordsNamed) {
  const std::string unusable_w1 =
      "word w000001 has unusable caption timing; inspect the saved transcript and supply corrected cues";
  const std::string unusable_w2 =
      "word w000002 has unusable caption timing; inspect the saved transcript and supply corrected cues";
  // The second word is "b" from 1.0 to 1.5 unless a case says otherwise.
  const struct {
    const char* name;
    TranscriptWord first;
    std::optional<TranscriptWord> second;
    double duration;
    // One unusable word fails the whole call, and its id is in the message; the good cues are not
    // returned on their own.
    std::string expected;
  } cases[] = {
      {"an overlap is cut at the next start, the last word at the duration", timed_word("w000001", "a", 0.0, 1.2),
       timed_word("w000002", "b", 1.0, 3.0), 2.0, "a [0.0, 1.0] | b [1.0, 2.0]"},
      {"ends before the next start and the duration stay", timed_word("w000001", "a", 0.0, 0.5), {}, 2.0,
       "a [0.0, 0.5] | b [1.0, 1.5]"},
      {"a start of -0 is accepted", timed_word("w000001", "a", -0.0, 0.5), {}, 2.0, "a [-0.0, 0.5] | b [1.0, 1.5]"},
      {"a NaN end loses to the duration", timed_word("w000001", "a", 0.0, 0.5), timed_word("w000002", "b", 1.0, kNan),
       2.0, "a [0.0, 0.5] | b [1.0, 2.0]"},
      {"a NaN duration loses to the words' ends", timed_word("w000001", "a", 0.0, 0.5), {}, kNan,
       "a [0.0, 0.5] | b [1.0, 1.5]"},
      {"a NaN start: the word before keeps its end, the word itself fails", timed_word("w000001", "a", 0.0, 0.5),
       timed_word("w000002", "b", kNan, 1.5), 2.0, unusable_w2},
      {"a negative start", timed_word("w000001", "a", -0.25, 0.5), {}, 2.0, unusable_w1},
      {"a NaN start", timed_word("w000001", "a", kNan, 0.5), {}, 2.0, unusable_w1},
      {"an infinite start", timed_word("w000001", "a", 0.0, 0.5), timed_word("w000002", "b", kInf, kInf), 2.0,
       unusable_w2},
      {"an end equal to the start", timed_word("w000001", "a", 0.5, 0.5), {}, 2.0, unusable_w1},
      {"a start at the next word's start", timed_word("w000001", "a", 1.0, 1.2), {}, 2.0, unusable_w1},
      {"a start past the duration", timed_word("w000001", "a", 0.0, 0.5), timed_word("w000002", "b", 2.5, 3.0), 2.0,
       unusable_w2},
      {"an infinite end and duration", timed_word("w000001", "a", 0.0, 0.5), timed_word("w000002", "b", 1.0, kInf),
       kInf, unusable_w2},
      {"a blank text", timed_word("w000001", " \u00a0\t", 0.0, 0.5), {}, 2.0, unusable_w1},
  };
  for (const auto& c : cases) {
    // The second word is always present, so the first is clipped against a next start in every
    // case.
    const std::vector<TranscriptWord> words = {c.first, c.second.value_or(timed_word("w000002", "b", 1.0, 1.5))};
    EXPECT_EQ(cues_text(words_to_caption_cues(words, c.duration)), c.expected) << c.name;
  }
}

TEST(WordsToCaptionCuesTest, WordCuesCarryTheTextUnchangedAndNoOverrides) {
  const auto cues = words_to_caption_cues({timed_word("w000001", "Hello,", 0.25, 0.75)}, 1.0);
  ASSERT_TRUE(cues.ok());
  CaptionCue expected = word_cue("Hello,", 0.25, 0.75);
  // Comparing whole cues also shows that no override such as a color or position was set.
  EXPECT_EQ(*cues, std::vector<CaptionCue>{expected});
  // A transcript without words is an error at this step, whereas grouping an empty list of cues
  // succeeds.
  EXPECT_EQ(cues_text(words_to_caption_cues({}, 1.0)), "no spoken words found for captions");
}

// A cue is closed by the last character of a word, by a pause of more than 0.8 s, or by the word
// limit. From 0.5 to 1.31 is 0.81 s and splits; from 0.5 to 1.3 does not. A full stop followed by
// a closing quote is no longer the last character, so it does not close. The joined cue runs from
// its first word's start to its last word's end.
TEST(GroupCaptionWordsTest, SentenceEndsPausesAndTheWordLimitCloseCues) {
  const struct {
    const char* name;
    std::vector<CaptionCue> cues;
    // Must lie from 1 to 12, and is checked before the list is looked at: 0 is refused even with
    // no cues. Thirteen cues at a limit of 12 give one full cue and one with a single word.
    std::uint64_t words_per_cue;
    std::string expected;
  } cases[] = {
      {"a pause of exactly 0.8 s keeps the words together",
       {word_cue("one", 0.0, 0.5), word_cue("two", 1.3, 1.5)}, 4, "one two [0.0, 1.5]"},
      {"a pause of 0.81 s starts a new cue",
       {word_cue("one", 0.0, 0.5), word_cue("two", 1.31, 1.5)}, 4, "one [0.0, 0.5] | two [1.31, 1.5]"},
      {"a question mark closes a cue",
       {word_cue("Ready?", 0.0, 0.5), word_cue("Go", 0.5, 1.0), word_cue("now", 1.0, 1.5)}, 12,
       "Ready? [0.0, 0.5] | Go now [0.5, 1.5]"},
      {"an exclamation mark closes a cue", {word_cue("Stop!", 0.0, 0.5), word_cue("Now", 0.5, 1.0)}, 12,
       "Stop! [0.0, 0.5] | Now [0.5, 1.0]"},
      {"an ellipsis closes a cue", {word_cue("So...", 0.0, 0.5), word_cue("yes", 0.5, 1.0)}, 12,
       "So... [0.0, 0.5] | yes [0.5, 1.0]"},
      {"a closing quote after the full stop does not",
       {word_cue("\"Done.\"", 0.0, 0.5), word_cue("Then", 0.5, 1.0)}, 12, "\"Done.\" Then [0.0, 1.0]"},
      {"a comma does not", {word_cue("Well,", 0.0, 0.5), word_cue("then", 0.5, 1.0)}, 12, "Well, then [0.0, 1.0]"},
      {"the word limit closes a cue",
       {word_cue("a", 0.0, 0.1), word_cue("b", 0.1, 0.2), word_cue("c", 0.2, 0.3), word_cue("d", 0.3, 0.4),
        word_cue("e", 0.4, 0.5)},
       2, "a b [0.0, 0.2] | c d [0.2, 0.4] | e [0.4, 0.5]"},
      {"one word per cue keeps every cue", {word_cue("a", 0.0, 0.1), word_cue("b", 0.1, 0.2)}, 1,
       "a [0.0, 0.1] | b [0.1, 0.2]"},
      {"twelve is the largest limit",
       std::vector<CaptionCue>(13, word_cue("x", 0.0, 0.0)), 12,
       "x x x x x x x x x x x x [0.0, 0.0] | x [0.0, 0.0]"},
      {"an empty list", {}, 3, ""},
      {"zero words per cue", {word_cue("a", 0.0, 0.1)}, 0, "words_per_cue must be from 1 to 12"},
      {"thirteen words per cue", {word_cue("a", 0.0, 0.1)}, 13, "words_per_cue must be from 1 to 12"},
      {"the limit is checked for an empty list too", {}, 0, "words_per_cue must be from 1 to 12"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cues_text(group_caption_words(c.cues, c.words_per_cue)), c.expected) << c.name;
  }
}

TEST(GroupCaptionWordsTest, AGroupKeepsItsFirstCuesOverrides) {
  CaptionCue first = word_cue("look", 1.0, 1.2);
  first.active_word_index = Usize(0);
  first.text_color = "#FFCC00";
  first.position = CaptionPosition::top_center;
  CaptionCue second = word_cue("here", 1.2, 1.4);
  // Set to differ from the first cue, so that taking either value from the second would show.
  second.text_color = "#000000";
  second.position = CaptionPosition::bottom_left;
  const auto grouped = group_caption_words({first, second}, 2);
  ASSERT_TRUE(grouped.ok());
  // Copied from the first cue and changed only in text and end, so its word index, color and
  // position must all survive the grouping.
  CaptionCue expected = first;
  expected.text = "look here";
  expected.end_seconds = 1.4;
  EXPECT_EQ(*grouped, std::vector<CaptionCue>{expected});
}

}  // namespace
}  // namespace zuvo
