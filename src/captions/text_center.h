// The exact centre of a caption card, and how a style treats cards that collide.
#pragma once

#include <array>
#include <string_view>
#include <tuple>

#include "base/record.h"

namespace zuvo {

// Fractions of the frame width and height from the top left corner.
struct TextCenter {
  double x = 0;
  double y = 0;

  static constexpr std::string_view record_name = "TextCenter";
  static constexpr bool sequence_form = true;
  static constexpr auto fields() {
    return std::tuple{field("x", &TextCenter::x, ""), field("y", &TextCenter::y, "")};
  }
  bool operator==(const TextCenter&) const = default;
};

enum class CaptionPlacement { exact, avoid_regions };

template <>
struct EnumInfo<CaptionPlacement> {
  static constexpr std::string_view name = "CaptionPlacement";
  static constexpr std::array values = {
      EnumValue<CaptionPlacement>{CaptionPlacement::exact, "exact",
                                  "Honour the requested position; if it collides, fail and name the nearest safe "
                                  "centre."},
      EnumValue<CaptionPlacement>{
          CaptionPlacement::avoid_regions, "avoid_regions",
          "Move a colliding or off-frame card to the nearest safe position (same size and\n"
          "text, vertical moves first) and report the move. Use when the prompt asks to keep\n"
          "text clear of faces/UI rather than giving exact coordinates."},
  };
};

}  // namespace zuvo
