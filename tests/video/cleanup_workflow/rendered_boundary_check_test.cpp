// The rendered boundary-word proof and the uniform crossfade graph, on hand-made
// transcripts and ranges.
#include "video/cleanup_workflow/cleanup_speech.h"

#include <gtest/gtest.h>

#include <limits>

namespace zuvo {
namespace {

// Builds one transcript word whose text and normalized key are the same. The default confidence of
// 0.9 is above the 0.8 needed for proof, so a word counts unless a case says otherwise.
TranscriptWord boundary_test_word(std::string key, double start, double end, std::optional<double> confidence = 0.9) {
  TranscriptWord out;
  // Copies the key before the next line moves it away; in the other order the text would be left
  // unspecified.
  out.text = key;
  out.normalized = std::move(key);
  out.start_seconds = start;
  out.end_seconds = end;
  out.confidence = confidence;
  return out;
}

// Places word i from i to i + 0.5 seconds, which gives a rendered transcript in order and without
// overlaps.
std::vector<TranscriptWord> boundary_test_words(const std::vector<std::string>& keys) {
  std::vector<TranscriptWord> out;
  for (std::size_t i = 0; i < keys.size(); ++i) out.push_back(boundary_test_word(keys[i], i, i + 0.5));
  return out;
}

// One row of the table: the source words, the single removal, the words heard in the output and
// the expected complaints. Empty details mean that the check must pass.
struct BoundaryCase {
  const char* name;
  std::vector<TranscriptWord> source;
  CleanupEvent removal;
  std::vector<std::string> rendered;
  std::vector<std::string> details;
};

TEST(RenderedBoundaryCheckTest, ConfidentWordsBesideEveryCutMustReappear) {
  // so 0.5-0.9, um 1.0-1.25 (cut 0.95-1.3), we 1.4-1.7, go 2.0-2.3.
  const auto talk = [](std::optional<double> we_confidence, double we_end = 1.7) {
    // Only "we" varies. With an end of 3.3 it lasts 1.9 s, over the 1.8 s limit, yet its midpoint
    // of 2.35 still lies in the kept range up to 3 s, so it is skipped for its length and not its
    // place.
    return std::vector{boundary_test_word("so", 0.5, 0.9), boundary_test_word("um", 1.0, 1.25),
                       boundary_test_word("we", 1.4, we_end, we_confidence), boundary_test_word("go", 2.0, 2.3)};
  };
  const auto filler = make_cleanup_event(CleanupEventKind::filler, "um", 0.95, 1.3);
  // Covers the same span as the filler, so only the kind of event can explain why the silence case
  // passes with nothing heard.
  const auto pause = make_cleanup_event(CleanupEventKind::silence, std::nullopt, 0.95, 1.3);
  const std::vector<BoundaryCase> cases = {
      {"both neighbours kept", talk(0.9), filler, {"so", "we", "go"}, {}},
      {"the word after the cut lost",
       talk(0.9),
       filler,
       {"so", "go"},
       {"rendered transcript did not preserve boundary word 'we' from 1.400000-1.700000"}},
      {"respelled", talk(0.9), filler, {"so", "wee", "go"},
       {"rendered transcript did not preserve boundary word 'we' from 1.400000-1.700000"}},
      {"both lost", talk(0.9), filler, {"go"},
       {"rendered transcript did not preserve boundary word 'so' from 0.500000-0.900000",
        "rendered transcript did not preserve boundary word 'we' from 1.400000-1.700000"}},
      // Below 0.8, or longer than 1.8 s, a word is no proof: the next confident one is.
      {"unsure word skipped", talk(0.79), filler, {"so", "go"}, {}},
      {"exactly 0.8 counts", talk(0.8), filler, {"so", "go"},
       {"rendered transcript did not preserve boundary word 'we' from 1.400000-1.700000"}},
      {"long word skipped", talk(0.9, 3.3), filler, {"so", "go"}, {}},
      // Cuts made only of silence have no boundary words.
      {"silence only", talk(0.9), pause, {}, {}},
  };
  for (const auto& c : cases) {
    const std::vector<ClipRange> merged = {{c.removal.start_seconds, c.removal.end_seconds}};
    // The rest of a 3 s recording around the cut. For the filler that is 0-0.95 and 1.3-3.
    const std::vector<ClipRange> kept = {{0, c.removal.start_seconds}, {c.removal.end_seconds, 3}};
    std::vector<TranscriptWord> rendered;
    // All rendered words get the same times. The expected results hold anyway, so the proof rests
    // on which words were heard and not on when.
    for (const auto& key : c.rendered) rendered.push_back(boundary_test_word(key, 0, 0.2));
    const CleanupCheck check = rendered_boundary_check(c.source, {c.removal}, merged, kept, rendered);
    EXPECT_EQ(check.kind, CleanupCheckKind::rendered_boundary_words) << c.name;
    EXPECT_EQ(check.details, c.details) << c.name;
    EXPECT_EQ(check.passed, c.details.empty()) << c.name;
  }
}

TEST(RenderedBoundaryCheckTest, ScansStopAtTheEdgesAndIgnoreRemovedWords) {
  // A sound cut from 0 s: no word ends by 0.15 s, so only the word after it is proof.
  const std::vector<TranscriptWord> opening = {boundary_test_word("hello", 0.6, 0.9), boundary_test_word("there", 1.0, 1.3)};
  const auto cough = make_cleanup_event(CleanupEventKind::non_speech_event, std::nullopt, 0, 0.5);
  // Only "there" is heard. "hello" is the first word after the cut at 0.5 s, so it is the one
  // reported, and no word is asked for before the cut.
  const CleanupCheck lost_first =
      rendered_boundary_check(opening, {cough}, {{0, 0.5}}, {{0.5, 2}}, boundary_test_words({"there"}));
  EXPECT_EQ(lost_first.details,
            std::vector<std::string>{"rendered transcript did not preserve boundary word 'hello' from 0.600000-0.900000"});

  // The backward scan reaches "so", whose midpoint lies inside the cut: it is not a
  // retained word, so its absence proves nothing either way.
  const std::vector<TranscriptWord> clipped = {boundary_test_word("so", 0.95, 1.1), boundary_test_word("we", 2.1, 2.4)};
  const auto sound = make_cleanup_event(CleanupEventKind::non_speech_event, std::nullopt, 1.0, 2.0);
  // "so" runs from 0.95 to 1.1, so its midpoint is 1.025, just inside the cut from 1.0 to 2.0.
  // Only "we" is left to prove, and it is heard.
  const CleanupCheck removed_word =
      rendered_boundary_check(clipped, {sound}, {{1.0, 2.0}}, {{0, 1.0}, {2.0, 3}}, boundary_test_words({"we"}));
  EXPECT_TRUE(removed_word.passed);
  EXPECT_TRUE(removed_word.details.empty());

  // Nothing retained at all: no detail.
  const CleanupCheck nothing_kept = rendered_boundary_check(clipped, {sound}, {{1.0, 2.0}}, {{2.5, 3}}, {});
  EXPECT_TRUE(nothing_kept.passed);
}

TEST(UniformCrossfadesTest, OneCrossfadePerJoinAndOnlyAPositiveLength) {
  // Three ranges have two joins, so two crossfades of equal length are expected.
  const std::vector<ClipRange> kept = {{0, 1}, {1.5, 2}, {3, 4}};
  const auto crossfades = uniform_crossfades(kept, 0.12);
  ASSERT_TRUE(crossfades.ok()) << crossfades.error().single_line();
  EXPECT_EQ(*crossfades, (std::vector<double>{0.12, 0.12}));
  // A single range has no join. The result is still a success, with an empty list.
  EXPECT_TRUE(uniform_crossfades({{0, 1}}, 0.12)->empty());

  // NaN fails every comparison and positive infinity is greater than zero, so a plain test for
  // "zero or less" would let both through. They must be refused with the same message as zero and
  // negative lengths.
  for (const double bad : {0.0, -0.04, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    const auto refused = uniform_crossfades(kept, bad);
    ASSERT_FALSE(refused.ok()) << bad;
    EXPECT_EQ(refused.error().single_line(), "crossfade duration must be positive") << bad;
  }
}

}  // namespace
}  // namespace zuvo
