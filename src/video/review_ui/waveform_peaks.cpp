/*
 * Reduces audio to short lists of peaks for drawing waveforms. sample_peaks works on a whole
 * sample in memory, while OverviewBuckets takes a stream of any length piece by piece and keeps
 * only one maximum per bucket. For the overview, for_duration fixes the bucket size,
 * read_overview_pcm feeds the values through add, and finish checks the length and scales the
 * result. Both ways divide by the loudest peak.
 */
#include "video/review_ui/waveform_peaks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/error.h"
#include "platform/files.h"

namespace zuvo {
namespace {

// Copied with memcpy because the bytes may not be aligned for a float; the swap applies only on
// big-endian machines.
float float_from_le(const char* bytes) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, bytes, sizeof bits);
  if constexpr (std::endian::native == std::endian::big) bits = __builtin_bswap32(bits);
  return std::bit_cast<float>(bits);
}

// The result is at least 1, so it can serve as a divisor: 0.2 gives 1 and 2.3 gives 3.
std::uint64_t ceil_to_count(double value) {
  const double rounded = std::ceil(value);
  // Far beyond any reviewable length; keeps the conversion defined.
  if (!(rounded < 1.8e19)) return std::numeric_limits<std::uint64_t>::max();
  return rounded < 1 ? 1 : static_cast<std::uint64_t>(rounded);
}

}  // namespace

// Up to three bytes left over at the end are ignored.
std::vector<float> floats_from_le_bytes(std::string_view bytes) {
  std::vector<float> out(bytes.size() / sizeof(float));
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = float_from_le(bytes.data() + i * sizeof(float));
  return out;
}

std::vector<float> sample_peaks(std::span<const float> samples) {
  if (samples.empty()) return {};
  // Starting from a floor keeps near-silent audio from being stretched to full height.
  float divisor = kSmallestPeakDivisor;
  for (const float x : samples) divisor = std::max(divisor, std::fabs(x));
  // Rounded up so that the list never exceeds the limit: with a limit of 4, ten samples give
  // chunks of 3, 3, 3 and 1.
  const std::size_t chunk = (samples.size() + kMaxSamplePeaks - 1) / kMaxSamplePeaks;
  std::vector<float> peaks;
  for (std::size_t start = 0; start < samples.size(); start += chunk) {
    const auto part = samples.subspan(start, std::min(chunk, samples.size() - start));
    float peak = 0;
    for (const float x : part) peak = std::max(peak, std::fabs(x));
    peaks.push_back(peak / divisor);
  }
  return peaks;
}

Result<OverviewBuckets> OverviewBuckets::for_duration(double duration_seconds) {
  if (!std::isfinite(duration_seconds) || duration_seconds <= 0) return refusal("invalid overview duration");
  const double per_bucket = duration_seconds * kWaveformSampleRate / static_cast<double>(kOverviewBuckets);
  return OverviewBuckets(duration_seconds, ceil_to_count(per_bucket));
}

Status OverviewBuckets::add(float value) { return add(std::span<const float>(&value, 1)); }

Status OverviewBuckets::add(std::span<const float> values) {
  for (const float value : values) {
    if (!std::isfinite(value)) return refusal("invalid overview PCM");
    // count_ runs on across calls, so the split of the stream into spans does not affect which
    // bucket a value falls in.
    const std::uint64_t index = count_ / samples_per_bucket_;
    if (index >= kOverviewBuckets) return refusal("overview audio exceeds reviewed duration");
    buckets_[index] = std::max(buckets_[index], std::fabs(value));
    ++count_;
  }
  return {};
}

Result<std::vector<float>> OverviewBuckets::finish() const {
  // Audio may fall short of the duration only by the tolerance; no audio at all is refused even
  // when the tolerance would cover it.
  if (count_ == 0 ||
      static_cast<double>(count_) / kWaveformSampleRate < duration_seconds_ - kDecodedLengthTolerance) {
    return refusal("overview audio shorter than reviewed duration");
  }
  // Rounded up to include a partly filled last bucket: 10 values at 4 per bucket use 3. Buckets
  // never reached are left out rather than drawn as silence.
  const std::uint64_t used = std::min<std::uint64_t>((count_ + samples_per_bucket_ - 1) / samples_per_bucket_,
                                                     kOverviewBuckets);
  std::vector<float> peaks(buckets_.begin(), buckets_.begin() + static_cast<std::ptrdiff_t>(used));
  float divisor = kSmallestPeakDivisor;
  for (const float peak : peaks) divisor = std::max(divisor, peak);
  for (float& peak : peaks) peak /= divisor;
  return peaks;
}

Status read_overview_pcm(int fd, OverviewBuckets& buckets) {
  std::array<char, 8192> buffer;
  std::array<float, buffer.size() / sizeof(float)> values;
  // The bytes of a value split across two reads wait at the buffer's start.
  std::size_t carried = 0;
  // A read of 10 bytes gives two values and carries 2 bytes, and the next read continues right
  // after them. At most 3 bytes are carried, so there is always room to read.
  while (true) {
    const std::size_t got = ZUVO_TRY(platform::read_some(fd, buffer.data() + carried, buffer.size() - carried));
    if (got == 0) break;
    const std::size_t filled = carried + got;
    const std::size_t count = filled / sizeof(float);
    for (std::size_t i = 0; i < count; ++i) values[i] = float_from_le(buffer.data() + i * sizeof(float));
    ZUVO_TRY(buckets.add(std::span<const float>(values.data(), count)));
    carried = filled - count * sizeof(float);
    std::memmove(buffer.data(), buffer.data() + count * sizeof(float), carried);
  }
  // The stream ended inside a value, so its length is not a whole number of floats.
  if (carried != 0) return Error("failed to fill whole buffer");
  return {};
}

}  // namespace zuvo
