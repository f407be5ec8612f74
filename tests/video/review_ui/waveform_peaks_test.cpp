/*
 * Checks how audio samples are reduced to bar heights, by two routes. For a short sample, the
 * whole vector goes to sample_peaks, which returns up to 240 heights. For a long source,
 * OverviewBuckets is set up from the duration, takes values one at a time through add() and yields
 * up to 2000 heights from finish(); read_overview_pcm fills it from a file descriptor. Both keep
 * the largest absolute value of each group and divide by the loudest, so a full bar is 1. Bad
 * durations and bad values come back as errors, and an error from add() ends the feeding.
 */
#include "video/review_ui/waveform_peaks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "support/temp_workspace.h"

namespace zuvo {
namespace {

std::string le_bytes(const std::vector<float>& values) {
  std::string out(values.size() * sizeof(float), '\0');
  std::memcpy(out.data(), values.data(), out.size());  // this machine is little-endian
  return out;
}

TEST(WaveformPeaksTest, TrailingBytesThatFillNoFloatAreIgnored) {
  // Nine bytes: two floats and one left over. Both values are exact in binary, so the comparison
  // can be exact.
  const std::string bytes = le_bytes({0.25F, -1.5F}) + "\x01";
  EXPECT_EQ(floats_from_le_bytes(bytes), (std::vector<float>{0.25F, -1.5F}));
}

// The chunk is the sample count divided by 240 and rounded up: 80,000 / 240 = 333.3 gives 334, so
// 239 full chunks hold 79,826 samples and the last one 174. Rounding up can also give fewer than
// 240 peaks, as 16,000 samples in chunks of 67 do.
TEST(WaveformPeaksTest, SamplePeaksCutIntoChunksOfAFixedSize) {
  struct Case {
    std::size_t samples;
    std::size_t chunk;
    std::size_t peaks;
  };
  // 10 s and 2 s at 8000 samples per second.
  for (const Case& c : {Case{80'000, 334, 240}, Case{16'000, 67, 239}, Case{240, 1, 240}, Case{7, 1, 7}}) {
    std::vector<float> samples(c.samples, 0.0F);
    // The last value of the first chunk and the first of the second tell the chunk size.
    samples[c.chunk - 1] = -0.5F;
    samples[c.chunk] = 0.25F;
    const auto peaks = sample_peaks(samples);
    ASSERT_EQ(peaks.size(), c.peaks) << c.samples;
    // The loudest value is -0.5, so its chunk scales to 1 and the 0.25 next to it to 0.5. A
    // smaller chunk would leave the first peak at 0, and a larger one would draw the 0.25 into the
    // first chunk.
    EXPECT_FLOAT_EQ(peaks[0], 1.0F) << c.samples;
    EXPECT_FLOAT_EQ(peaks[1], 0.5F) << c.samples;
    EXPECT_FLOAT_EQ(peaks.back(), 0.0F) << c.samples;
  }
}

TEST(WaveformPeaksTest, SilenceStaysFlatAndQuietSoundIsNotScaledUp) {
  const auto silent = sample_peaks(std::vector<float>(80'000, 0.0F));
  ASSERT_EQ(silent.size(), 240u);
  for (const float peak : silent) EXPECT_EQ(peak, 0.0F);
  // The divisor is at least 0.01.
  EXPECT_EQ(sample_peaks(std::vector<float>{0.005F, -0.0025F}), (std::vector<float>{0.5F, 0.25F}));
  EXPECT_TRUE(sample_peaks({}).empty());
}

// At 8000 values per second and 2000 buckets a bucket holds duration * 4 values, rounded up: 0.3 s
// gives 1.2 and so 2, and 0.1 s gives 0.4 and so 1.
TEST(WaveformPeaksTest, OverviewBucketSizeFollowsTheDuration) {
  struct Case {
    double duration;
    std::uint64_t per_bucket;
  };
  for (const Case& c : {Case{0.1, 1}, Case{0.25, 1}, Case{0.3, 2}, Case{1, 4}, Case{3600, 14'400}}) {
    const auto buckets = OverviewBuckets::for_duration(c.duration);
    ASSERT_TRUE(buckets.ok()) << c.duration;
    EXPECT_EQ(buckets->samples_per_bucket(), c.per_bucket) << c.duration;
  }
  for (const double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()}) {
    const auto refused = OverviewBuckets::for_duration(bad);
    ASSERT_FALSE(refused.ok()) << bad;
    EXPECT_EQ(refused.error().message(), "invalid overview duration");
  }
}

// Feeds `count` values, `value_at(k)` each; the first refusal ends the feeding.
template <class ValueAt>
Result<std::vector<float>> overview_of(double duration, std::size_t count, ValueAt value_at) {
  auto buckets = ZUVO_TRY(OverviewBuckets::for_duration(duration));
  for (std::size_t k = 0; k < count; ++k) ZUVO_TRY(buckets.add(value_at(k)));
  return buckets.finish();
}

TEST(WaveformPeaksTest, OverviewPeaksOfShortAndHourLongSources) {
  // 0.1 s is 800 values at one per bucket, and finish() returns just the 800 filled buckets, not
  // all 2000. The quiet 0.125 becomes 0.25 after division by 0.5.
  const auto short_one = overview_of(0.1, 800, [](std::size_t k) { return k == 400 ? -0.5F : 0.125F; });
  ASSERT_TRUE(short_one.ok()) << short_one.error().message();
  ASSERT_EQ(short_one->size(), 800u);
  EXPECT_FLOAT_EQ((*short_one)[0], 0.25F);
  EXPECT_FLOAT_EQ((*short_one)[400], 1.0F);

  // 28,800,000 values, 14,400 in each of the 2000 buckets: the loudest of each one counts.
  const auto hour = overview_of(3600, 28'800'000, [](std::size_t k) {
    // The marked positions are the last value of bucket 0, the first of bucket 1 and the last of
    // bucket 1999, so a shift by one value would show.
    return k == 14'399 ? 0.5F : (k == 14'400 ? 0.25F : (k == 28'799'999 ? 1.0F : 0.0F));
  });
  ASSERT_TRUE(hour.ok()) << hour.error().message();
  ASSERT_EQ(hour->size(), 2000u);
  EXPECT_FLOAT_EQ((*hour)[0], 0.5F);
  EXPECT_FLOAT_EQ((*hour)[1], 0.25F);
  EXPECT_FLOAT_EQ((*hour)[1999], 1.0F);
}

TEST(WaveformPeaksTest, OverviewRefusesBadShortOrOverlongAudio) {
  const auto flat = [](std::size_t) { return 0.0F; };
  struct Case {
    double duration;
    std::size_t count;
    float odd_value;
    std::string message;  // empty: accepted
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The 0.05 s of slack does not excuse an empty source: 0.01 s is only 80 values, less than the
  // 400 allowed to be absent, yet no values at all is refused.
  for (const Case& c : {
           // 0.05 s short at most: 7,600 of 8,000 values pass, 7,599 do not.
           Case{1, 7600, 0, ""},
           Case{1, 7599, 0, "overview audio shorter than reviewed duration"},
           Case{0.01, 0, 0, "overview audio shorter than reviewed duration"},
           // 2000 buckets of one value: a 2001st has no bucket.
           Case{0.1, 2000, 0, ""},
           Case{0.1, 2001, 0, "overview audio exceeds reviewed duration"},
           Case{1, 8000, nan, "invalid overview PCM"},
           Case{1, 8000, std::numeric_limits<float>::infinity(), "invalid overview PCM"},
       }) {
    // The odd value sits at index 5, inside the range that is fed; in the count cases it is 0 like
    // the rest.
    const auto overview = overview_of(c.duration, c.count, [&](std::size_t k) { return k == 5 ? c.odd_value : flat(k); });
    if (c.message.empty()) {
      EXPECT_TRUE(overview.ok()) << c.duration << " " << c.count << ": " << overview.error().message();
    } else {
      ASSERT_FALSE(overview.ok()) << c.duration << " " << c.count;
      EXPECT_EQ(overview.error().message(), c.message) << c.duration << " " << c.count;
    }
  }
}

TEST(WaveformPeaksTest, OverviewFileIsReadValueByValueAndAPartialValueIsAnError) {
  testing::TempWorkspace workspace;
  std::vector<float> values(3000, 0.0F);
  values[2047] = 1.0F;  // the last value of the first 8 KiB read
  values[2048] = 0.5F;
  const auto read_back = [&](const std::string& bytes, double duration) -> Result<std::vector<float>> {
    const auto path = workspace.write("overview.pcm", bytes);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    auto buckets = ZUVO_TRY(OverviewBuckets::for_duration(duration));
    // The status is kept and checked after the close, so the descriptor is released on a failed
    // read too.
    const Status read = read_overview_pcm(fd, buckets);
    ::close(fd);
    ZUVO_TRY(read);
    return buckets.finish();
  };
  // 0.375 s gives 2 values a bucket, so 3000 values fill 1500 of them: 2046..2047, 2048..2049, ...
  const auto peaks = read_back(le_bytes(values), 0.375);
  ASSERT_TRUE(peaks.ok()) << peaks.error().message();
  ASSERT_EQ(peaks->size(), 1500u);
  EXPECT_FLOAT_EQ((*peaks)[1023], 1.0F);
  EXPECT_FLOAT_EQ((*peaks)[1024], 0.5F);

  // Two bytes are half a float. Here that is an error, where floats_from_le_bytes drops such a
  // tail.
  const auto partial = read_back(le_bytes(values) + "ab", 0.375);
  ASSERT_FALSE(partial.ok());
  EXPECT_EQ(partial.error().message(), "failed to fill whole buffer");
}

}  // namespace
}  // namespace zuvo
