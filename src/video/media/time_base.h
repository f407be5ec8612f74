// A stream's clock as FFprobe states it ("1/15360"): the unit its timestamps count in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zuvo {

struct TimeBase {
  // One tick lasts num/den seconds.
  std::int64_t num = 1;
  std::int64_t den = 1;

  // One rounding only, so a frame at 5120/15360 s is the same double as 1.0 / 3.
  double seconds(std::int64_t ticks) const {
    return static_cast<double>(ticks * num) / static_cast<double>(den);
  }
  // "1:15360", as FFmpeg's ratio options ("-enc_time_base") read it.
  std::string ratio_text() const { return std::to_string(num) + ":" + std::to_string(den); }
  // "1/15360", as `settb` reads it.
  std::string fraction_text() const { return std::to_string(num) + "/" + std::to_string(den); }

  friend bool operator==(const TimeBase&, const TimeBase&) = default;
};

// "1/15360", both parts positive integers; none for anything else.
std::optional<TimeBase> parse_time_base(std::string_view text);

}  // namespace zuvo
