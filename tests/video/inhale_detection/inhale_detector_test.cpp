// The inhale detector on sample arrays built here: frames, the reference level,
// the thresholds of both settings, and which runs of noisy frames become candidates.
#include "video/inhale_detection/inhale_detector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace zuvo {
namespace {

constexpr std::size_t kFrame = 320;

// Builds audio frame by frame: voiced tone, unvoiced noise or digital silence.
class Frames {
 public:
  Frames& tone(std::size_t count) {
    for (std::size_t i = 0; i < count * kFrame; ++i, ++phase_) {
      samples_.push_back(static_cast<std::int16_t>(16384 * std::sin(2 * M_PI * 200 * phase_ / 16000.0)));
    }
    return *this;
  }
  // Uniform noise of amplitude 0.3: about -15 dBFS, half the samples change sign.
  Frames& noise(std::size_t count) {
    for (std::size_t i = 0; i < count * kFrame; ++i) {
      seed_ = seed_ * 6364136223846793005ULL + 1442695040888963407ULL;
      const double uniform = static_cast<double>(seed_ >> 11) / 9007199254740992.0;
      samples_.push_back(static_cast<std::int16_t>((uniform * 2 - 1) * 0.3 * 32767));
    }
    return *this;
  }
  Frames& silence(std::size_t count) {
    samples_.insert(samples_.end(), count * kFrame, 0);
    return *this;
  }
  const std::vector<std::int16_t>& samples() const { return samples_; }

 private:
  std::vector<std::int16_t> samples_;
  std::uint64_t seed_ = 42;
  std::size_t phase_ = 0;
};

std::vector<std::pair<double, double>> ranges(const InhaleAnalysis& analysis) {
  std::vector<std::pair<double, double>> out;
  for (const auto& c : analysis.candidates) out.emplace_back(c.start_seconds, c.end_seconds);
  return out;
}

TEST(InhaleDetectorTest, NothingToAnalyseGivesTheFallbackReference) {
  const struct {
    const char* name;
    std::vector<std::int16_t> samples;
    std::uint64_t frames;
  } cases[] = {{"empty", {}, 0}, {"digital silence", Frames().silence(50).samples(), 50}};
  for (const auto& c : cases) {
    for (const auto& [sensitivity, threshold] : {std::pair{Sensitivity::conservative, -40.0},
                                                 std::pair{Sensitivity::balanced, -48.0}}) {
      const auto analysis = detect_inhales(c.samples, sensitivity);
      EXPECT_EQ(analysis.frames_analyzed, c.frames) << c.name;
      EXPECT_EQ(analysis.reference_dbfs, -55) << c.name;
      EXPECT_EQ(analysis.threshold_dbfs, threshold) << c.name;
      EXPECT_TRUE(analysis.candidates.empty()) << c.name;
    }
  }
  EXPECT_EQ(inhale_frames(Frames().silence(1).samples())[0].energy_dbfs, -120);
}

TEST(InhaleDetectorTest, TheLastFrameHoldsTheRestAndShortFramesUseNoLag) {
  std::vector<std::int16_t> samples = Frames().tone(2).samples();
  samples.resize(330);
  const auto frames = inhale_frames(samples);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_GT(frames[0].periodicity, 0.95);
  // 10 samples: 10 / 2 = 5 is below the shortest lag.
  EXPECT_EQ(frames[1].periodicity, 0);
  EXPECT_EQ(inhale_frames(std::vector<std::int16_t>{1000})[0].zero_crossing_rate, 0);
}

TEST(InhaleDetectorTest, RunsOfNoisyFramesBecomeCandidates) {
  const struct {
    const char* name;
    Frames audio;
    std::vector<std::pair<double, double>> conservative;
    std::vector<std::pair<double, double>> balanced;
  } cases[] = {
      // One gap frame keeps the run open: frames 0-9 are one run.
      {"gap-tolerant run of 10", Frames().noise(4).silence(1).noise(5).silence(2).tone(20), {{0, 0.2}}, {{0, 0.2}}},
      // Two gap frames close it: two runs of 4 and 5 frames, both too short.
      {"two runs split by two gaps", Frames().noise(4).silence(2).noise(5).silence(2).tone(20), {}, {}},
      {"run of 7", Frames().tone(20).noise(7).silence(2).tone(10), {}, {{0.4, 0.54}}},
      {"run of 65", Frames().tone(20).noise(65).tone(10), {{0.4, 1.7}}, {{0.4, 1.7}}},
      {"run of 66", Frames().tone(20).noise(66).tone(10), {}, {}},
      {"run to the end", Frames().tone(20).noise(8), {{0.4, 0.56}}, {{0.4, 0.56}}},
  };
  for (const auto& c : cases) {
    const auto conservative = detect_inhales(c.audio.samples(), Sensitivity::conservative);
    const auto balanced = detect_inhales(c.audio.samples(), Sensitivity::balanced);
    const auto expect_ranges = [&](const InhaleAnalysis& analysis, const auto& expected, const char* setting) {
      const auto found = ranges(analysis);
      ASSERT_EQ(found.size(), expected.size()) << c.name << " " << setting;
      for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_NEAR(found[i].first, expected[i].first, 1e-12) << c.name << " " << setting;
        EXPECT_NEAR(found[i].second, expected[i].second, 1e-12) << c.name << " " << setting;
      }
    };
    expect_ranges(conservative, c.conservative, "conservative");
    expect_ranges(balanced, c.balanced, "balanced");
  }
}

TEST(InhaleDetectorTest, VoicedFramesSetTheReferenceAndTheEvidenceQuotesIt) {
  const auto audio = Frames().tone(20).noise(10).silence(2).tone(10);
  const auto analysis = detect_inhales(audio.samples(), Sensitivity::conservative);
  // A half-scale sine: mean square 1/8, -9.03 dBFS.
  EXPECT_NEAR(analysis.reference_dbfs, -9.03, 0.01);
  EXPECT_NEAR(analysis.threshold_dbfs, analysis.reference_dbfs - 12, 1e-9);
  EXPECT_NEAR(detect_inhales(audio.samples(), Sensitivity::balanced).threshold_dbfs, analysis.reference_dbfs - 18,
              1e-9);
  EXPECT_EQ(analysis.frames_analyzed, 42u);
  ASSERT_EQ(analysis.candidates.size(), 1u);
  const std::string& evidence = analysis.candidates[0].evidence;
  // The loudest noise frame (the mean over the run is near -15.2), one digit after the point.
  EXPECT_EQ(evidence,
            "Suspected noise-like breath: low periodicity/high zero-crossing burst, -14.8 dBFS frame RMS, reference "
            "-9.0 dBFS. Could also be an unvoiced consonant or background noise; listen before deciding. Acoustic "
            "frame edges are not safe speech-cut boundaries.");
  // Quiet noise far below the speech is no candidate.
  Frames quiet;
  quiet.tone(20);
  std::vector<std::int16_t> samples = quiet.samples();
  const auto noisy = Frames().noise(10).samples();
  for (const auto s : noisy) samples.push_back(static_cast<std::int16_t>(s / 20));
  EXPECT_TRUE(detect_inhales(samples, Sensitivity::balanced).candidates.empty());
}

}  // namespace
}  // namespace zuvo
