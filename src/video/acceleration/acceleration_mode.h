// How much the engine leans on hardware for one kind of work (encoding,
// decoding, transcription). Each user decides what the words mean for it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/record.h"

namespace zuvo {

// `automatic` is written "auto", a keyword in C++.
enum class AccelerationMode : std::uint8_t { automatic, software, hardware };

template <>
struct EnumInfo<AccelerationMode> {
  static constexpr std::string_view name = "AccelerationMode";
  static constexpr std::array values = {EnumValue<AccelerationMode>{AccelerationMode::automatic, "auto"},
                                        EnumValue<AccelerationMode>{AccelerationMode::software, "software"},
                                        EnumValue<AccelerationMode>{AccelerationMode::hardware, "hardware"}};
};

}  // namespace zuvo
