// Window and timeline comparisons over small synthetic sample arrays.
#include "video/preservation/pcm_window_comparison.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "video/audio_review/synthetic_speech_samples.h"

namespace zuvo {
namespace {

using Samples = std::vector<std::int16_t>;
// Expected as the relative error when the source window is silent and the output is not. It is
// finite because JSON has no way to write infinity.
constexpr double kLargestDouble = std::numeric_limits<double>::max();

// `lead` samples of other noise, then the source from its start.
Samples source_delayed_by(const Samples& source, std::size_t lead) {
  // The lead comes from a different noise seed, so it cannot pass for the source's opening. At 16
  // kHz a lead of 800 samples delays the source by 50 ms.
  Samples out = testing::noise_samples(lead, 99);
  testing::append_samples(out, source, 0, source.size());
  return out;
}

TEST(PcmWindowComparisonTest, SampleIndicesRoundHalfAwayFromZero) {
  // The halves tell the rounding rules apart: 2.5 gives 3 where rounding to even would give 2, and
  // -2.5 gives -3 where adding a half and flooring would give -2.
  EXPECT_EQ(sample_index_at(0.5 / 16000), 1);
  EXPECT_EQ(sample_index_at(1.5 / 16000), 2);
  EXPECT_EQ(sample_index_at(2.5 / 16000), 3);
  EXPECT_EQ(sample_index_at(-2.5 / 16000), -3);
  EXPECT_EQ(sample_index_at(1.0), 16000);
  // Non-finite times have no index, and converting them to an integer would be undefined
  // behaviour, so the result is empty.
  EXPECT_FALSE(sample_index_at(std::numeric_limits<double>::infinity()).has_value());
  EXPECT_FALSE(sample_index_at(std::numeric_limits<double>::quiet_NaN()).has_value());
}

TEST(PcmWindowComparisonTest, FindsTheWindowWithinFiftyMilliseconds) {
  // Three seconds of noise. The compared window [1.0, 2.0) covers samples 16000 to 31999, so the
  // sample altered at 20000 lies inside it.
  const Samples source = testing::noise_samples(48000, 1);
  Samples one_off = source;
  // One step beyond the largest accepted difference of 32; the next copy sits exactly on it, in
  // the other direction.
  one_off[20000] = static_cast<std::int16_t>(one_off[20000] + 33);
  Samples just_within = source;
  just_within[20000] = static_cast<std::int16_t>(just_within[20000] - 32);
  const struct {
    const char* name;
    Samples output;
    // -1 leaves the position unchecked, since a failed search has no meaningful place to report.
    double output_start;
    // -2 stands for an error above zero whose exact size is not pinned, as when a single sample
    // differs.
    double relative_error;  // -1: above the limit, not checked exactly
    int max_sample_error;   // -1: above the limit
    bool passed;
  } cases[] = {
      {"bit-exact copy", source, 1.0, 0.0, 0, true},
      {"50 ms later", source_delayed_by(source, 800), 1.05, 0.0, 0, true},
      {"50 ms earlier", Samples(source.begin() + 800, source.end()), 0.95, 0.0, 0, true},
      {"one sample off by 32", just_within, 1.0, -2, 32, true},
      {"one sample off by 33", one_off, 1.0, -2, 33, false},
      // 60 ms is out of reach: the best offset inside the search is not the audio.
      {"60 ms later", source_delayed_by(source, 960), -1, -1, -1, false},
  };
  for (const auto& c : cases) {
    // The expected start stays at 1.0 s, so a shifted output must be found by the search. With the
    // first 800 samples removed, source sample 16000 sits at 15200, which is 0.95 s; a lead of 960
    // samples lies 160 beyond the reach of 800.
    const auto check = compare_pcm_window(source, c.output, kWordWindowMinSamples, 1.0, 2.0, 1.0);
    ASSERT_TRUE(check.has_value()) << c.name;
    EXPECT_EQ(check->passed, c.passed) << c.name;
    EXPECT_EQ(check->source_start, 1.0) << c.name;
    EXPECT_EQ(check->source_end, 2.0) << c.name;
    if (c.output_start >= 0) {
      EXPECT_DOUBLE_EQ(check->output_start, c.output_start) << c.name;
    }
    if (c.relative_error >= 0) {
      EXPECT_EQ(check->relative_error, c.relative_error) << c.name;
    }
    if (c.relative_error == -1) {
      EXPECT_GT(check->relative_error, 1e-6) << c.name;
    }
    if (c.relative_error == -2) {
      EXPECT_GT(check->relative_error, 0) << c.name;
    }
    if (c.max_sample_error >= 0) {
      EXPECT_EQ(check->max_sample_error.value, c.max_sample_error) << c.name;
    }
    if (c.max_sample_error == -1) {
      EXPECT_GT(check->max_sample_error.value, 32) << c.name;
    }
  }
}

TEST(PcmWindowComparisonTest, SilentWindowsAndTheEnergyGate) {
  Samples source = testing::noise_samples(48000, 2);
  // Silences exactly the samples of the window [1.0, 2.0) and leaves noise on both sides.
  std::fill(source.begin() + 16000, source.begin() + 32000, 0);
  Samples silent_output = source;
  Samples noisy_output = source;
  // A difference of 5 is well under the limit of 32, so the relative error alone must refuse this
  // output. Shifting by up to 800 samples cannot move sample 20000 out of the window.
  noisy_output[20000] = 5;

  // Without the gate (a human selection's minimum) a silent window still compares.
  const auto both_silent = compare_pcm_window(source, silent_output, 32, 1.0, 2.0, 1.0);
  ASSERT_TRUE(both_silent.has_value());
  EXPECT_EQ(both_silent->relative_error, 0.0);
  EXPECT_TRUE(both_silent->passed);
  const auto only_source_silent = compare_pcm_window(source, noisy_output, 32, 1.0, 2.0, 1.0);
  ASSERT_TRUE(only_source_silent.has_value());
  EXPECT_EQ(only_source_silent->relative_error, kLargestDouble);
  EXPECT_FALSE(only_source_silent->passed);
  // With the 8000-sample minimum the silent window is no proof at all.
  EXPECT_FALSE(compare_pcm_window(source, silent_output, kWordWindowMinSamples, 1.0, 2.0, 1.0).has_value());

  // The gate is a mean squared sample of 900: a constant 30 passes it, 29 does not.
  for (const std::int16_t level : {std::int16_t{30}, std::int16_t{29}}) {
    // The gate compares squares: 30 * 30 = 900 reaches it, 29 * 29 = 841 does not.
    const Samples flat(48000, level);
    const auto check = compare_pcm_window(flat, flat, kWordWindowMinSamples, 1.0, 2.0, 1.0);
    EXPECT_EQ(check.has_value(), level == 30) << level;
    // Every offset ties on a flat signal: the earliest one in reach wins.
    if (check) {
      // The expected start of 1.0 s less the 50 ms reach.
      EXPECT_DOUBLE_EQ(check->output_start, 0.95);
    }
  }
}

TEST(PcmWindowComparisonTest, WindowsThatCannotBeComparedGiveNone) {
  // The geometry of each case must give the empty result, since the audio itself is fit to
  // compare. For example, 1.0 to 1.4 s is 6400 samples, under the minimum of 8000, and a
  // 16000-sample window cannot fit into 12000 samples of output.
  const Samples source = testing::noise_samples(48000, 3);
  const struct {
    const char* name;
    std::size_t output_samples;
    std::size_t min_samples;
    double start, end, expected;
  } cases[] = {
      {"end before start", 48000, 32, 2.0, 1.0, 1.0},
      {"empty window", 48000, 32, 1.0, 1.0, 1.0},
      {"past the source's end", 48000, 32, 2.5, 3.1, 2.5},
      {"before the source's start", 48000, 32, -0.5, 1.0, 0.0},
      {"shorter than the minimum", 48000, kWordWindowMinSamples, 1.0, 1.4, 1.0},
      {"output shorter than the window", 12000, 32, 1.0, 2.0, 0.0},
      {"expected start far past the output", 48000, 32, 1.0, 2.0, 5.0},
      {"start not finite", 48000, 32, -std::numeric_limits<double>::infinity(), 1.0, 0.0},
  };
  for (const auto& c : cases) {
    // The output is a prefix of the source, so no refusal can come from differing samples.
    const Samples output(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(c.output_samples));
    EXPECT_FALSE(compare_pcm_window(source, output, c.min_samples, c.start, c.end, c.expected).has_value())
        << c.name;
  }
}

TEST(PcmWindowComparisonTest, TimelineFollowsEveryKeptRange) {
  const Samples source = testing::noise_samples(64000, 4);  // 4 s
  // The two pieces add up to 48000 samples, 3 s. The second range starts at 1.5 s in the output,
  // the length of the first.
  Samples kept;
  testing::append_samples(kept, source, 0, 24000);      // [0, 1.5)
  testing::append_samples(kept, source, 40000, 64000);  // [2.5, 4)
  const std::vector<ClipRange> ranges{{0, 1.5}, {2.5, 4.0}};

  const auto timeline = compare_retained_timeline(source, kept, ranges, PreservationMode::automatic_cuts);
  ASSERT_TRUE(timeline.has_value());
  ASSERT_EQ(timeline->size(), 2u);
  // The windows keep 20 ms away from both ends of a range: [0, 1.5) is compared over [0.02, 1.48],
  // and the second range starts at 2.52 in the source and 1.5 + 0.02 = 1.52 in the output.
  EXPECT_DOUBLE_EQ((*timeline)[0].source_start, 0.02);
  EXPECT_DOUBLE_EQ((*timeline)[0].source_end, 1.48);
  EXPECT_DOUBLE_EQ((*timeline)[0].output_start, 0.02);
  EXPECT_DOUBLE_EQ((*timeline)[1].source_start, 2.52);
  EXPECT_DOUBLE_EQ((*timeline)[1].output_start, 1.52);
  for (const auto& check : *timeline) {
    EXPECT_TRUE(check.passed);
    EXPECT_EQ(check.relative_error, 0.0);
    EXPECT_EQ(check.max_sample_error.value, 0);
  }

  // A range ending up to 0.1 s past the source is read up to the source's end.
  const auto past_end = compare_retained_timeline(source, kept, std::vector<ClipRange>{{0, 1.5}, {2.5, 4.03}},
                                                  PreservationMode::automatic_cuts);
  ASSERT_TRUE(past_end.has_value());
  // The end of 4.03 is first cut back to the source's 4.0 s, then the 20 ms margin is taken off,
  // giving 3.98.
  EXPECT_DOUBLE_EQ((*past_end)[1].source_end, 3.98);

  // A 10 ms human selection keeps a quarter of itself as margin; automatic cuts need 0.5 s.
  Samples short_kept;
  // 160 samples, the 10 ms from 1.0 to 1.01 s.
  testing::append_samples(short_kept, source, 16000, 16160);
  const std::vector<ClipRange> short_range{{1.0, 1.01}};
  const auto human = compare_retained_timeline(source, short_kept, short_range, PreservationMode::human_selections);
  ASSERT_TRUE(human.has_value());
  ASSERT_EQ(human->size(), 1u);
  // A margin of 20 ms at both ends would leave nothing of a 10 ms range. A quarter of it is 2.5
  // ms, so the window runs from 1.0025 to 1.0075 s, 80 samples.
  EXPECT_DOUBLE_EQ((*human)[0].source_start, 1.0025);
  EXPECT_TRUE((*human)[0].passed);
  EXPECT_FALSE(
      compare_retained_timeline(source, short_kept, short_range, PreservationMode::automatic_cuts).has_value());

  // 48800 samples against the 48000 that the ranges describe.
  Samples longer = kept;
  testing::append_samples(longer, source, 0, 800);  // 50 ms more than the ranges add up to
  // The reordered and the overlapping ranges also add up to 3 s, the length of `kept`, so their
  // order or overlap has to cause the refusal and not the length. The end at 4.2 s is outside the
  // 0.1 s allowance.
  const struct {
    const char* name;
    std::vector<ClipRange> ranges;
    const Samples* output;
  } refused[] = {
      {"ranges out of order", {{2.5, 4.0}, {0, 1.5}}, &kept},
      {"overlapping ranges", {{0, 1.5}, {1.4, 2.9}}, &kept},
      {"empty range", {{0, 1.5}, {2.5, 2.5}}, &kept},
      {"range past the source's end", {{0, 1.5}, {2.5, 4.2}}, &kept},
      {"range not finite", {{0, 1.5}, {2.5, std::numeric_limits<double>::infinity()}}, &kept},
      {"output 50 ms longer", ranges, &longer},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(compare_retained_timeline(source, *c.output, c.ranges, PreservationMode::automatic_cuts).has_value())
        << c.name;
  }
  // No ranges and no output add up: an empty list.
  const auto none = compare_retained_timeline(source, Samples{}, {}, PreservationMode::automatic_cuts);
  // An empty list is a valid answer and differs from the missing value that the refused cases
  // give.
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

TEST(PcmWindowComparisonTest, TimingCheckJsonHasItsSixKeysInByteOrder) {
  // 65535 is the widest gap between two 16-bit samples, 32767 - (-32768), so the field needs a
  // type wider than the samples themselves.
  TimingCheck check{1.25, 2.5, 1.3, kLargestDouble, 65535, false};
  const Json value = timing_check_json(check);
  EXPECT_EQ(to_compact_json(value),
            "{\"max_sample_error\":65535,\"output_start\":1.3,\"passed\":false,\"relative_error\":1.7976931348623157e+308,"
            "\"source_end\":2.5,\"source_start\":1.25}");
  // The text above would look the same to most readers of JSON, but the stored type must be an
  // integer too.
  EXPECT_TRUE(value["max_sample_error"].is_number_integer());
}

}  // namespace
}  // namespace zuvo
