// The rescan's contexts, its edge rule and the merge of what the other passes add.
#include "video/filler_rescan/filler_rescan.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "support/artifact_listing.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "video/audio_review/synthetic_speech_samples.h"

namespace zuvo {
namespace {

// The defaults make a usable filler, so a case spells out just the property it wants to break.
TranscriptWord filler_at(std::string id, double start, double end, std::optional<double> confidence = 0.9,
                         std::string text = "um") {
  auto word = testing::spoken_word(std::move(id), std::move(text), start, end);
  word.confidence = confidence;
  return word;
}

std::vector<std::string> ids_of(const std::vector<TranscriptWord>& words) {
  std::vector<std::string> ids;
  for (const auto& word : words) ids.push_back(word.id);
  return ids;
}

// Positions are sample counts at 16 kHz: 256000 is 16 s and 128000 is 8 s. Sound that fits in one
// context gets none at all.
TEST(FillerRescanTest, ContextsOfSixteenSecondsEveryEight) {
  EXPECT_TRUE(rescan_contexts(0).empty());
  EXPECT_TRUE(rescan_contexts(256000).empty());
  EXPECT_EQ(rescan_contexts(300000), (std::vector<RescanContext>{{0, 256000, 0}, {128000, 300000, 1}}));
  // The second context ends exactly at the last sample, so a third would hear nothing new. One
  // more sample, 384001, is enough to start it, and the last context is cut short at the end of
  // the samples.
  EXPECT_EQ(rescan_contexts(384000), (std::vector<RescanContext>{{0, 256000, 0}, {128000, 384000, 1}}));
  EXPECT_EQ(rescan_contexts(384001),
            (std::vector<RescanContext>{{0, 256000, 0}, {128000, 384000, 1}, {256000, 384001, 2}}));
}

TEST(FillerRescanTest, EdgeRuleAndSourceClock) {
  // Besides the words near an edge, three are never kept: w000004 for its confidence of 0.19,
  // w000005 for lasting just 0.05 s, and w000006 because "so" is no filler.
  const std::vector<TranscriptWord> heard{filler_at("w000001", 0.2, 0.4), filler_at("w000002", 5.0, 5.3),
                                          filler_at("w000003", 15.6, 15.8), filler_at("w000004", 8.0, 8.3, 0.19),
                                          filler_at("w000005", 9.0, 9.05), filler_at("w000006", 9.0, 9.3, 0.9, "so")};
  // First context of three: its start counts, its end is an inner edge.
  const auto first = context_rescan_words({0, 256000, 0}, 400000, heard);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].word.id, "rescan-0-w000001");
  EXPECT_EQ(first[1].word.id, "rescan-0-w000002");
  // A middle context: both edges are inner.
  const auto middle = context_rescan_words({128000, 384000, 1}, 400000, heard);
  // The word at 0.2 s now lies by an inner edge and is dropped, as is the one ending at 15.8 s of
  // 16.
  ASSERT_EQ(middle.size(), 1u);
  EXPECT_EQ(middle[0].context, 1u);
  EXPECT_EQ(middle[0].word.id, "rescan-1-w000002");
  // Times move from the context's clock to the source's: 128000 samples are 8 s, so 5.0 becomes
  // 13.0.
  EXPECT_DOUBLE_EQ(middle[0].word.start_seconds, 13.0);
  EXPECT_DOUBLE_EQ(middle[0].word.end_seconds, 13.3);
  // The last context reaches the end of the samples.
  const auto last = context_rescan_words({128000, 384000, 1}, 384000, heard);
  // With 384000 samples in total the context's end is no inner edge, so the word at 15.6 s stays.
  // The one at 0.2 s is still dropped.
  EXPECT_EQ(last.size(), 2u);
}

TEST(FillerRescanTest, SameFillerByOverlapGapOrCentres) {
  // A small gap or close centres is enough alone. The last pair is 0.2 s apart, wider than the
  // third, yet matches because its centres are nearer.
  const struct {
    const char* name;
    TranscriptWord a, b;
    bool same;
  } cases[] = {
      {"overlapping", filler_at("a", 1.0, 1.3), filler_at("b", 1.2, 1.5), true},
      {"0.15 s apart", filler_at("a", 1.0, 1.1), filler_at("b", 1.25, 1.35), true},
      {"0.16 s apart, centres 0.31 s", filler_at("a", 1.0, 1.15), filler_at("b", 1.31, 1.46), false},
      {"0.2 s apart, centres 0.29 s", filler_at("a", 1.0, 1.09), filler_at("b", 1.29, 1.38), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(same_filler(c.a, c.b), c.same) << c.name;
    // Swapped as well, since the answer must not depend on which pass heard the filler first.
    EXPECT_EQ(same_filler(c.b, c.a), c.same) << c.name;
  }
}

TEST(FillerRescanTest, MergeAddsOrdinaryOnlyAndAgreedContextFillers) {
  const std::vector<TranscriptWord> primed{filler_at("p1", 2.0, 2.3)};
  const std::vector<TranscriptWord> ordinary{
      filler_at("o-overlapping", 2.1, 2.4),
      filler_at("o-far", 2.46, 2.61),         // 0.16 s after, centres 0.31 s apart
      filler_at("o-weak", 6.0, 6.3, 0.1999),  // not usable
      filler_at("o-word", 7.0, 7.3, 0.9, "so"),
  };
  // A rescan filler needs a match from a different context. The two "c" words agree with each
  // other but both come from context 1, so neither is added.
  const std::vector<RescanWord> rescan{
      {0, filler_at("rescan-0-a", 10.0, 10.3)},   // seen in one context only
      {1, filler_at("rescan-1-b", 12.0, 12.3)},   // seen in two contexts
      {2, filler_at("rescan-2-b", 12.1, 12.35)},  // the same filler, added once
      {1, filler_at("rescan-1-c", 1.0, 1.3)},
      {1, filler_at("rescan-1-c2", 1.05, 1.3)},  // agreement needs another context
      {2, filler_at("rescan-2-d", 0.5, 0.7)},
      {1, filler_at("rescan-1-d", 0.55, 0.7)},
  };
  const auto added = merge_added_fillers(primed, ordinary, rescan, 20.0);
  // The result is ordered by start time, not by pass: 0.5, 2.46, 12.0. Each agreed pair leaves one
  // word, here the one that starts earlier.
  EXPECT_EQ(ids_of(added), (std::vector<std::string>{"rescan-2-d", "o-far", "rescan-1-b"}));
}

// A context name someone else's file holds ends the rescan before anything is written or run;
// the file keeps its bytes.
TEST(FillerRescanTest, TakenContextNameIsLeftAlone) {
  testing::TempWorkspace workspace;
  testing::TestEngine engine{workspace.root()};
  const auto artifacts = workspace.root() / ".marlet/artifacts";
  testing::write_file(artifacts / "talk-sound-rescan-0.wav", "not ours");
  // At 300000 samples there are two contexts, so the listing at the end also shows that context 1,
  // whose name was free, was not written.
  const auto samples = std::make_shared<const std::vector<std::int16_t>>(300000, 0);
  auto rescan = engine.run(run_filler_rescan(engine.context(), samples, "talk-sound", {}, {}));
  ASSERT_FALSE(rescan);
  EXPECT_EQ(rescan.error().message(), "artifact already exists; choose a new output_name: talk-sound-rescan-0.wav");
  std::ifstream kept(artifacts / "talk-sound-rescan-0.wav", std::ios::binary);
  std::stringstream bytes;
  bytes << kept.rdbuf();
  EXPECT_EQ(bytes.str(), "not ours");
  EXPECT_EQ(testing::artifact_names(artifacts), std::set<std::string>{"talk-sound-rescan-0.wav"});
}

}  // namespace
}  // namespace zuvo
