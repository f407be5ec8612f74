// Word keys without fillers, the two survival tests and the neighbouring words of a range.
#include "video/preservation/word_survival.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "video/audio_review/synthetic_speech_samples.h"

namespace zuvo {
namespace {

using testing::spoken_word;

// Untimed words, one second apart, from their texts.
std::vector<TranscriptWord> words_of(const std::vector<std::string>& texts) {
  // Word i runs from i to i + 0.5 seconds, so its place in the list fixes its times; the neighbour
  // test below depends on this.
  std::vector<TranscriptWord> words;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    words.push_back(spoken_word("w" + std::to_string(i + 1), texts[i], static_cast<double>(i),
                                static_cast<double>(i) + 0.5));
  }
  return words;
}

TEST(WordSurvivalTest, NonFillerKeysAndSequenceAgreement) {
  // Case and punctuation are gone from the keys ("So," gives "so"), and a drawn-out "Uhh" is a
  // filler as well.
  EXPECT_EQ(non_filler_word_keys(words_of({"So,", "um", "we", "Uhh", "GO."})),
            (std::vector<std::string>{"so", "we", "go"}));
  // The source's keys must turn up in order in the output, which may hold others in between. A
  // single "go" cannot answer for two, and a source with nothing but fillers does not agree, even
  // with itself.
  const struct {
    const char* name;
    std::vector<std::string> source, output;
    bool agree;
  } cases[] = {
      {"fillers dropped", {"so", "um", "we", "go"}, {"so", "we", "go"}, true},
      {"extra output words", {"so", "go"}, {"so", "we", "go", "now"}, true},
      {"a word lost", {"so", "we", "go"}, {"so", "go"}, false},
      {"a word repeated in the source only", {"go", "go"}, {"go"}, false},
      {"only fillers in the source", {"um", "uh"}, {"um", "uh"}, false},
      {"no source words", {}, {"so"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(word_sequences_agree(words_of(c.source), words_of(c.output)), c.agree) << c.name;
  }
}

TEST(WordSurvivalTest, RetainedWordsAreThoseWhollyInsideOneKeptRange) {
  // "bravo" at 0.6 to 1.0 is the word that the ranges below split, clip or fit exactly: it crosses
  // the join at 0.8, so neither range holds it whole, and a range ending at 0.9 cuts it short.
  const std::vector<TranscriptWord> source{spoken_word("w1", "alpha", 0.0, 0.5), spoken_word("w2", "bravo", 0.6, 1.0),
                                           spoken_word("w3", "um", 1.1, 1.3), spoken_word("w4", "charlie", 1.4, 1.8)};
  const struct {
    const char* name;
    std::vector<ClipRange> kept;
    std::vector<std::string> output;
    bool survive;
  } cases[] = {
      {"both kept words heard", {{0, 1.05}}, {"alpha", "bravo"}, true},
      {"the cut word may be missing", {{0, 1.05}}, {"alpha", "um", "bravo"}, true},
      {"a kept word missing", {{0, 1.05}}, {"alpha"}, false},
      {"a word across two ranges is not retained", {{0, 0.8}, {0.8, 1.05}}, {"alpha"}, true},
      {"no word wholly inside", {{0.55, 0.9}}, {"alpha", "bravo"}, false},
      {"a kept filler alone retains nothing", {{1.05, 1.35}}, {"um"}, false},
      {"range edges are inclusive", {{0.6, 1.0}}, {"bravo"}, true},
  };
  for (const auto& c : cases) {
    // The output words get times from their list position, so "bravo" sits at 1.0 to 1.5 even
    // where the range ends at 1.05. Survival therefore goes by the keys, not by when the output
    // has them.
    EXPECT_EQ(retained_words_survive(source, words_of(c.output), c.kept), c.survive) << c.name;
  }
}

TEST(WordSurvivalTest, NeighbourKeysSkipFillersAndStopAtTwo) {
  const auto words = words_of({"alpha", "um", "bravo", "charlie", "delta", "echo", "foxtrot"});  // at 0, 1, 2, ...
  const struct {
    const char* name;
    ClipRange range;
    // Keys before the range come first, nearest one leading, then those after it. For 3.5 to 4.5,
    // "charlie" ends exactly at 3.5 and counts as before, "delta" starts inside and is in neither
    // list, and "echo" at 5 leads the words after. From 3.0, the search backwards takes "bravo",
    // passes over "um" and ends at "alpha".
    NeighbourWordKeys keys;
  } cases[] = {
      {"middle", {3.5, 4.5}, {{"charlie", "bravo"}, {"echo", "foxtrot"}}},
      {"a word starting at the end is after", {3.5, 5.0}, {{"charlie", "bravo"}, {"echo", "foxtrot"}}},
      {"a word starting at the start is neither", {3.0, 3.5}, {{"bravo", "alpha"}, {"delta", "echo"}}},
      {"near the start", {0.5, 1.5}, {{"alpha"}, {"bravo", "charlie"}}},
      {"past the end", {7.0, 8.0}, {{"foxtrot", "echo"}, {}}},
  };
  for (const auto& c : cases) EXPECT_EQ(neighbour_word_keys(words, c.range), c.keys) << c.name;
}

}  // namespace
}  // namespace zuvo
