/*
 * Checks how raw class scores of one sample window become a scored window, and how that window
 * becomes a suggestion with readable evidence. Scores are picked by fixed slots for the requested
 * classes, compared with a threshold of 0.25, and given times derived from sample positions at 16
 * kHz. The tests feed made-up score arrays, so no model runs.
 */
#include "video/audio_tagging/sound_windows.h"

#include <gtest/gtest.h>

namespace zuvo {
namespace {

// Fills all slots with a small base score and then sets the listed ones. A slot listed twice keeps
// its last value, which the breath test relies on.
ClassScores scores_with(std::initializer_list<std::pair<std::size_t, double>> slots, double rest = 0.001) {
  ClassScores scores{};
  scores.fill(rest);
  for (const auto& [slot, score] : slots) scores[slot] = score;
  return scores;
}

// Filler has no slot among the scores, so it is left out. The remaining classes keep the order of
// the request, and a request for filler alone leaves nothing to tag.
TEST(SoundWindowsTest, TaggedClassesLeaveFillerOutInRequestOrder) {
  const std::vector<SoundClass> requested = {SoundClass::cough, SoundClass::filler, SoundClass::breath};
  EXPECT_EQ(tagged_sound_classes(requested), (std::vector<SoundClass>{SoundClass::cough, SoundClass::breath}));
  EXPECT_TRUE(tagged_sound_classes(std::vector<SoundClass>{SoundClass::filler}).empty());
}

TEST(SoundWindowsTest, ClassesMapToTheirSlots) {
  // Breath is the largest of three slots, whichever holds it.
  for (const std::size_t slot : {41, 44, 26}) {
    // The winning 0.6 comes after the three 0.1 entries and overwrites one of them. The
    // higher-numbered slots belong to other classes and must not leak into breath.
    const auto scores = scores_with({{41, 0.1}, {44, 0.1}, {26, 0.1}, {slot, 0.6}, {47, 0.2}, {48, 0.3}});
    EXPECT_EQ(sound_class_score(scores, SoundClass::breath), 0.6) << slot;
  }
  const auto scores = scores_with({{0, 0.9}, {47, 0.2}, {48, 0.3}, {49, 0.8}, {46, 0.7}});
  EXPECT_EQ(sound_class_score(scores, SoundClass::cough), 0.2);
  EXPECT_EQ(sound_class_score(scores, SoundClass::throat_clear), 0.3);
  EXPECT_EQ(sound_class_score(scores, SoundClass::filler), std::nullopt);
}

// The threshold is inclusive: 0.25 suggests and 0.2499 does not. Breath stays at the base score of
// 0.001, so cough alone decides.
TEST(SoundWindowsTest, SuggestedFromAQuarterOn) {
  struct Case {
    double cough;
    bool suggested;
  };
  for (const auto& c : {Case{0.25, true}, Case{0.2499, false}, Case{1.0, true}, Case{0.0, false}}) {
    const std::vector<SoundClass> tagged = {SoundClass::breath, SoundClass::cough};
    const auto window = score_sound_window(scores_with({{47, c.cough}}), tagged, {0, 32000}, 10);
    EXPECT_EQ(window.suggested, c.suggested) << c.cough;
    EXPECT_EQ(sound_window_suggestion(window).has_value(), c.suggested) << c.cough;
  }
  // A high score of a class not requested suggests nothing.
  const std::vector<SoundClass> cough_only = {SoundClass::cough};
  const auto window = score_sound_window(scores_with({{41, 0.9}, {48, 0.9}}), cough_only, {0, 32000}, 10);
  EXPECT_FALSE(window.suggested);
  // The one target holds the base score; the two 0.9 values do not appear.
  EXPECT_EQ(window.targets, (std::vector<SoundTarget>{{SoundClass::cough, 0.001}}));
}

TEST(SoundWindowsTest, TimesComeFromTheSamplesCappedByTheAnalysisDuration) {
  const std::vector<SoundClass> tagged = {SoundClass::cough};
  const auto scores = scores_with({{0, 0.5}});
  struct Case {
    SampleWindow window;
    double duration;
    double start;
    double end;
  };
  // Sample 16001 divided by 16000 gives 1.0000625. With a duration of 1.00005 the end is cut to
  // that value, and likewise 40000 samples would end at 2.5 but stop at 2.4.
  const Case cases[] = {
      {{16000, 16001}, 1.0000625, 1.0, 1.0000625},
      {{16000, 16001}, 1.00005, 1.0, 1.00005},
      {{0, 32000}, 60, 0.0, 2.0},
      {{32000, 40000}, 2.4, 2.0, 2.4},
  };
  for (const auto& c : cases) {
    const auto window = score_sound_window(scores, tagged, c.window, c.duration);
    EXPECT_EQ(window.start_seconds, c.start);
    EXPECT_EQ(window.end_seconds, c.end);
    EXPECT_EQ(window.speech_score, 0.5);
  }
}

TEST(SoundWindowsTest, EvidenceQuotesEveryTargetAndTheSpeechScore) {
  const std::vector<SoundClass> tagged = {SoundClass::breath, SoundClass::cough};
  // Breath at 0.41 triggers the suggestion, yet cough at 0.003 is quoted too, although it is below
  // the threshold.
  const auto window = score_sound_window(scores_with({{41, 0.41}, {47, 0.003}, {0, 0.012}}), tagged, {16000, 48000}, 10);
  const auto suggestion = sound_window_suggestion(window);
  ASSERT_TRUE(suggestion.has_value());
  EXPECT_EQ(suggestion->evidence,
            "Local AudioSet targets [(Breath, 0.41), (Cough, 0.003)]; speech=0.0120. Clip-level hypothesis, not "
            "exact sound boundaries. Human review required.");
  EXPECT_EQ(suggestion->start_seconds, 1.0);
  EXPECT_EQ(suggestion->end_seconds, 3.0);

  // Whole numbers keep one decimal, so 1.0 is not shortened to 1, and very small scores switch to
  // exponent form. The order given is kept.
  const std::vector<SoundTarget> targets = {
      {SoundClass::throat_clear, 1.0}, {SoundClass::cough, 0.000025}, {SoundClass::breath, 0.5}};
  EXPECT_EQ(sound_targets_text(targets), "[(ThroatClear, 1.0), (Cough, 2.5e-5), (Breath, 0.5)]");
  EXPECT_EQ(sound_targets_text({}), "[]");
}

}  // namespace
}  // namespace zuvo
