/*
 * Builds FFmpeg filter texts that change a sound's tempo, pad it or divide picture timestamps, and
 * tells which sample rate the tempo chain leaves behind.
 */
#include "video/ffmpeg/retiming_filters.h"

#include <vector>

#include "video/ffmpeg/ffmpeg_numbers.h"

namespace zuvo {
namespace {

// Below this the chain halves the sample rate first, so atempo never needs a factor under 0.5.
constexpr double kSlowSpeedThreshold = 0.5;
constexpr double kMinTempoFactor = 0.5;
constexpr double kMaxTempoFactor = 2.0;
// The rate a slow chain resamples to and gives back.
constexpr std::uint32_t kSlowChainRate = 48000;

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : ",") + part;
  return out;
}

}  // namespace

std::string atempo_chain(double speed) {
  std::vector<std::string> parts = {"asetpts=PTS-STARTPTS"};
  const bool slow = speed < kSlowSpeedThreshold;
  if (slow) {
    // The two asetrate steps cancel out (48000 read as 24000, later 24000 as 48000), so the atempo
    // factors still carry the whole of `speed`.
    parts.emplace_back("aresample=" + std::to_string(kSlowChainRate));
    parts.emplace_back("asetrate=" + std::to_string(kSlowChainRate / 2));
  }
  double remaining = speed;
  // Speed 5 gives atempo 2, 2 and 1.25, whose product is 5.
  while (remaining > kMaxTempoFactor) {
    parts.emplace_back("atempo=2");
    remaining /= 2;
  }
  // Speed 0.2 gives atempo 0.5, 0.5 and 0.8. The speed has to be above 0 for doubling to reach
  // 0.5.
  while (remaining < kMinTempoFactor) {
    parts.emplace_back("atempo=0.5");
    remaining *= 2;
  }
  parts.push_back("atempo=" + shortest_decimal(remaining));
  if (slow) parts.emplace_back("asetrate=" + std::to_string(kSlowChainRate));
  return joined(parts);
}

std::uint32_t atempo_chain_rate(double speed, std::uint32_t input_rate) {
  // Must test the same threshold as atempo_chain, or the reported rate would not match the sound.
  return speed < kSlowSpeedThreshold ? kSlowChainRate : input_rate;
}

std::string sound_padded_to(std::int64_t samples) { return ",apad=whole_len=" + std::to_string(samples); }

std::string sound_padded_to_seconds(double seconds) { return ",apad=whole_dur=" + ffmpeg_seconds(seconds); }

std::string speed_timestamps_filter(double speed) { return "setpts=(PTS-STARTPTS)/" + shortest_decimal(speed); }

}  // namespace zuvo
