// A quarter or half turn baked into the pixels, for sources whose orientation
// metadata is wrong.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/record.h"

namespace zuvo {

enum class VideoRotation : std::uint8_t { clockwise90, counter_clockwise90, rotate180 };

template <>
struct EnumInfo<VideoRotation> {
  static constexpr std::string_view name = "VideoRotation";
  static constexpr std::array values = {
      EnumValue<VideoRotation>{VideoRotation::clockwise90, "clockwise90"},
      EnumValue<VideoRotation>{VideoRotation::counter_clockwise90, "counter_clockwise90"},
      EnumValue<VideoRotation>{VideoRotation::rotate180, "rotate180"}};
};

}  // namespace zuvo
