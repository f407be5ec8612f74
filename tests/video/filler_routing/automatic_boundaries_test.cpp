// The cheap steps of the automatic filler-cut proof and its retained-word match.
#include "video/filler_routing/automatic_boundaries.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/outcome_text.h"
#include "video/audio_review/synthetic_speech_samples.h"

namespace zuvo {
namespace {

using testing::spoken_word;

TEST(AutomaticBoundariesTest, CheapChecksBeforeAnyRender) {
  const std::vector<TranscriptWord> speech{spoken_word("w000001", "Hello", 0.5, 1.0),
                                           spoken_word("w000002", "um", 1.0, 1.4),
                                           spoken_word("w000003", "world", 1.5, 2.0)};
  const struct {
    const char* name;
    std::vector<ClipRange> removals;
    std::vector<TranscriptWord> words;
    const char* status;  // nullptr: the render goes ahead
    const char* reason;
  } cases[] = {
      {"no removals", {}, speech, "not_attempted", "no eligible automatic boundaries"},
      {"no ordinary words", {{1.0, 1.4}}, {}, "needs_review", "automatic boundary intersects meaningful speech"},
      {"into a word", {{0.99, 1.4}}, speech, "needs_review", "automatic boundary intersects meaningful speech"},
      {"over a word's start", {{1.0, 1.5001}}, speech, "needs_review",
       "automatic boundary intersects meaningful speech"},
      {"touching both neighbours", {{1.0, 1.5}}, speech, nullptr, nullptr},
      {"ending exactly at a word start", {{1.2, 1.5}}, speech, nullptr, nullptr},
      // The 10 ms kept between them is dropped, and a word lies in it.
      {"removals 10 ms apart", {{1.0, 1.5}, {1.51, 2.5}},
       {spoken_word("w000001", "Hello", 0.5, 1.0), spoken_word("w000002", "a", 1.5, 1.51)}, "needs_review",
       "frame-sized keep intervals would lose meaningful speech"},
      {"removals 10 ms apart around a filler", {{1.0, 1.5}, {1.51, 2.5}},
       {spoken_word("w000001", "Hello", 0.5, 1.0), spoken_word("w000002", "uh", 1.5, 1.51)}, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const auto precheck = precheck_automatic_boundaries(c.removals, c.words, 3.0);
    if (!c.status) {
      EXPECT_FALSE(precheck.decided) << c.name;
      EXPECT_FALSE(precheck.keep_ranges.empty()) << c.name;
      continue;
    }
    ASSERT_TRUE(precheck.decided) << c.name;
    EXPECT_FALSE(precheck.decided->passed) << c.name;
    EXPECT_EQ(precheck.decided->outcome, (Json{{"reason", c.reason}, {"status", c.status}})) << c.name;
  }
  const auto split = precheck_automatic_boundaries(std::vector<ClipRange>{{1.0, 1.5}}, speech, 3.0);
  EXPECT_EQ(testing::ranges_text(split.keep_ranges), testing::ranges_text({{0, 1.0}, {1.5, 3.0}}));
}

TEST(AutomaticBoundariesTest, RetainedMeaningfulWordsHeardInOrder) {
  const std::vector<TranscriptWord> source{
      spoken_word("w000001", "Hello", 0.5, 1.0), spoken_word("w000002", "um", 1.0, 1.4),
      spoken_word("w000003", "big", 1.5, 1.8), spoken_word("w000004", "world", 1.9, 2.4),
      spoken_word("w000005", "outside", 2.5, 2.9)};
  const std::vector<ClipRange> keep{{0, 1.0}, {1.4, 2.45}};
  const auto heard = [](std::vector<std::string> texts) {
    std::vector<TranscriptWord> words;
    for (const auto& text : texts) words.push_back(spoken_word("w", text, 0, 0));
    return words;
  };
  const struct {
    const char* name;
    std::vector<TranscriptWord> source;
    std::vector<TranscriptWord> verification;
    bool passes;
  } cases[] = {
      {"every word", source, heard({"Hello,", "big", "world."}), true},
      {"fillers between them", source, heard({"uh", "Hello", "um", "big", "erm", "world"}), true},
      {"a retained word missing", source, heard({"Hello", "world"}), false},
      {"out of order", source, heard({"big", "Hello", "world"}), false},
      {"only fillers retained", {spoken_word("w000001", "um", 0.2, 0.5)}, heard({"um"}), false},
      {"nothing inside the keep ranges", {spoken_word("w000001", "outside", 2.5, 2.9)}, heard({"outside"}), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(retained_meaningful_words_heard(c.source, keep, c.verification), c.passes) << c.name;
  }
}

}  // namespace
}  // namespace zuvo
