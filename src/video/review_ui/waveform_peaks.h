// The waveforms a review page draws: peaks of one decoded audition sample, and the
// overview of the whole source gathered into 2000 buckets as its PCM is read back.
// Both decode at 8000 mono 32-bit float samples per second.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace zuvo {

inline constexpr double kWaveformSampleRate = 8000;
inline constexpr std::size_t kMaxSamplePeaks = 240;
inline constexpr std::size_t kOverviewBuckets = 2000;
// A decode may end this much short of the length asked for.
inline constexpr double kDecodedLengthTolerance = 0.05;
// Silence stays flat rather than being scaled up to full height.
inline constexpr float kSmallestPeakDivisor = 0.01F;

// Little-endian 32-bit floats; trailing bytes that fill no float are ignored.
std::vector<float> floats_from_le_bytes(std::string_view bytes);

// Chunks of ceil(n / 240) values, the largest magnitude of each over the largest of
// all (at least 0.01): at most 240 peaks, none for no samples.
std::vector<float> sample_peaks(std::span<const float> samples);

// The overview of a source of `duration_seconds`, one value at a time.
class OverviewBuckets {
 public:
  // A duration that is not finite and positive: "invalid overview duration".
  static Result<OverviewBuckets> for_duration(double duration_seconds);

  // max(ceil(duration × 8000 / 2000), 1).
  std::uint64_t samples_per_bucket() const { return samples_per_bucket_; }

  // "invalid overview PCM" for a value that is not finite, "overview audio exceeds
  // reviewed duration" past the last bucket.
  Status add(float value);
  // The values in order, up to the first refused one.
  Status add(std::span<const float> values);

  // The used buckets scaled to 0..1; "overview audio shorter than reviewed duration"
  // when nothing was read or the values end more than 0.05 s short.
  Result<std::vector<float>> finish() const;

 private:
  OverviewBuckets(double duration_seconds, std::uint64_t samples_per_bucket)
      : duration_seconds_(duration_seconds), samples_per_bucket_(samples_per_bucket), buckets_(kOverviewBuckets) {}

  double duration_seconds_;
  std::uint64_t samples_per_bucket_;
  std::uint64_t count_ = 0;
  std::vector<float> buckets_;
};

// Reads the open file to its end through an 8 KiB buffer, each little-endian float into
// `buckets`; a final partial value is a read error.
Status read_overview_pcm(int fd, OverviewBuckets& buckets);

}  // namespace zuvo
