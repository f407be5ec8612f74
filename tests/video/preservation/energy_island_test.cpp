// The filler energy island over synthetic audio: a loud burst between quiet stretches.
#include "video/preservation/energy_island.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "video/audio_review/synthetic_speech_samples.h"

namespace zuvo {
namespace {

using testing::spoken_word;

// Quiet noise (level about 0.002) for `seconds`, with loud noise (about 0.14) over [from, to).
std::vector<std::int16_t> burst_audio(double seconds, double from, double to) {
  auto samples = testing::noise_samples(static_cast<std::size_t>(seconds * 16000), 7, 100);
  const auto loud = testing::noise_samples(samples.size(), 8, 8000);
  for (auto i = static_cast<std::size_t>(from * 16000); i < static_cast<std::size_t>(to * 16000); ++i) {
    samples[i] = loud[i];
  }
  return samples;
}

TEST(EnergyIslandTest, LoudSpanBetweenQuietEdgesWithoutOtherWords) {
  // Words outside every span tested below, and the filler itself.
  const std::vector<TranscriptWord> words{spoken_word("w000001", "Fine", 0.4, 0.8),
                                          spoken_word("w000002", "um", 1.0, 1.3)};
  const std::vector<TranscriptWord> no_words;
  const auto inner = burst_audio(4.0, 1.02, 1.28);
  const struct {
    const char* name;
    std::vector<std::int16_t> samples;
    std::vector<TranscriptWord> second_pass;
    double start, end;
    bool island;
  } cases[] = {
      {"burst inside the span", inner, words, 1.0, 1.3, true},
      {"a filler starting inside does not count", inner, words, 0.99, 1.3, true},
      {"a word starting inside", inner, {spoken_word("w000009", "so", 1.1, 1.2)}, 1.0, 1.3, false},
      {"the second pass is empty", inner, no_words, 1.0, 1.3, false},
      {"loud at the leading edge", burst_audio(4.0, 0.95, 1.28), words, 1.0, 1.3, false},
      {"loud at the trailing edge", burst_audio(4.0, 1.02, 1.35), words, 1.0, 1.3, false},
      {"quiet span", burst_audio(4.0, 3.0, 3.0), words, 1.0, 1.3, false},
      // The same shape near the start: at 0.02 s it counts, at 0.01 s it does not.
      {"starting at 0.02 s", burst_audio(4.0, 0.04, 0.3), words, 0.02, 0.32, true},
      {"starting at 0.01 s", burst_audio(4.0, 0.03, 0.29), words, 0.01, 0.31, false},
      // The same shape at length: 2.0 s counts, 2.1 s does not.
      {"lasting 2.0 s", burst_audio(4.0, 1.55, 3.45), words, 1.5, 3.5, true},
      {"lasting 2.1 s", burst_audio(4.0, 1.45, 3.45), words, 1.4, 3.5, false},
      {"ending within 20 ms of the audio's end", burst_audio(4.0, 3.5, 3.98), words, 3.48, 3.99, false},
      {"end before start", inner, words, 1.3, 1.0, false},
      {"start not finite", inner, words, std::numeric_limits<double>::quiet_NaN(), 1.3, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isolated_energy_island(words, c.second_pass, c.samples, c.start, c.end), c.island) << c.name;
  }
}

}  // namespace
}  // namespace zuvo
