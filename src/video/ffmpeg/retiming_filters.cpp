#include "video/ffmpeg/retiming_filters.h"

#include <vector>

#include "video/ffmpeg/ffmpeg_numbers.h"

namespace zuvo {
namespace {

// Below this the chain halves the sample rate first, so atempo never needs a factor under 0.5.
constexpr double kSlowSpeedThreshold = 0.5;
constexpr double kMinTempoFactor = 0.5;
constexpr double kMaxTempoFactor = 2.0;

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
    parts.emplace_back("aresample=48000");
    parts.emplace_back("asetrate=24000");
  }
  double remaining = speed;
  while (remaining > kMaxTempoFactor) {
    parts.emplace_back("atempo=2");
    remaining /= 2;
  }
  while (remaining < kMinTempoFactor) {
    parts.emplace_back("atempo=0.5");
    remaining *= 2;
  }
  parts.push_back("atempo=" + shortest_decimal(remaining));
  if (slow) parts.emplace_back("asetrate=48000");
  return joined(parts);
}

std::string speed_timestamps_filter(double speed) { return "setpts=(PTS-STARTPTS)/" + shortest_decimal(speed); }

}  // namespace zuvo
