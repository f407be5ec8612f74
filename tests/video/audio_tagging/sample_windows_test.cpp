#include "video/audio_tagging/sample_windows.h"

#include <gtest/gtest.h>

#include <numeric>

namespace zuvo {
namespace {

TEST(SampleWindowsTest, OneWindowPerStartedSecondTwoSecondsLong) {
  struct Case {
    std::uint64_t sample_count;
    std::vector<SampleWindow> windows;
  };
  const std::vector<Case> cases = {
      {0, {}},
      {1, {{0, 1}}},
      {16000, {{0, 16000}}},
      {16001, {{0, 16001}, {16000, 16001}}},
      {32000, {{0, 32000}, {16000, 32000}}},
      {40000, {{0, 32000}, {16000, 40000}, {32000, 40000}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(split_sample_windows(c.sample_count), c.windows) << c.sample_count << " samples";
  }
  // The source limit of 300 s gives 300 windows, the last one second long.
  const auto longest = split_sample_windows(300 * 16000);
  ASSERT_EQ(longest.size(), 300u);
  EXPECT_EQ(longest.back(), (SampleWindow{299 * 16000, 300 * 16000}));
}

TEST(SampleWindowsTest, ShortWindowsArePaddedWithZerosToOneSecondOnly) {
  std::vector<std::int16_t> samples(40000);
  std::iota(samples.begin(), samples.end(), std::int16_t{1});
  // The last of 16001 samples: that one sample, then 15999 zeros.
  const auto last = window_samples(std::span(samples).first(16001), {16000, 16001});
  ASSERT_EQ(last.size(), 16000u);
  EXPECT_EQ(last[0], samples[16000]);
  EXPECT_EQ(std::count(last.begin(), last.end(), 0), 15999);
  // A window of 1.5 s keeps its length; a full one its samples.
  EXPECT_EQ(window_samples(samples, {16000, 40000}).size(), 24000u);
  const auto full = window_samples(samples, {0, 32000});
  EXPECT_EQ(full, std::vector<std::int16_t>(samples.begin(), samples.begin() + 32000));
}

}  // namespace
}  // namespace zuvo
