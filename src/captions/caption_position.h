// The six named places of a caption card on the frame.
#pragma once

#include <array>
#include <string_view>

#include "base/record.h"

namespace zuvo {

// Ties six card anchors to the words that stand for them in JSON. The enum is what the code
// compares and stores, while the EnumInfo table below holds the matching text for the record code.
// A new anchor needs an entry in both.
enum class CaptionPosition {
  top_left,
  top_center,
  top_right,
  bottom_left,
  bottom_center,
  bottom_right,
};

template <>
struct EnumInfo<CaptionPosition> {
  static constexpr std::string_view name = "CaptionPosition";
  static constexpr std::array values = {
      EnumValue<CaptionPosition>{CaptionPosition::top_left, "top_left"},
      EnumValue<CaptionPosition>{CaptionPosition::top_center, "top_center"},
      EnumValue<CaptionPosition>{CaptionPosition::top_right, "top_right"},
      EnumValue<CaptionPosition>{CaptionPosition::bottom_left, "bottom_left"},
      EnumValue<CaptionPosition>{CaptionPosition::bottom_center, "bottom_center"},
      EnumValue<CaptionPosition>{CaptionPosition::bottom_right, "bottom_right"},
  };
};

}  // namespace zuvo
