// Two small caption-render settings shared by several requests and files: the
// optional output canvas and how much of the request the tool result repeats.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <tuple>

#include "base/record.h"

namespace zuvo {

struct CaptionCanvas {
  U32 width;
  U32 height;
  U32 fps;

  static constexpr std::string_view record_name = "CaptionCanvas";
  // Also read from [width, height, fps].
  static constexpr bool sequence_form = true;
  static constexpr auto fields() {
    return std::tuple{field("width", &CaptionCanvas::width, ""), field("height", &CaptionCanvas::height, ""),
                      field("fps", &CaptionCanvas::fps, "")};
  }
};

// A generic value (keys fps, height, width), or null when no canvas was given.
Json caption_canvas_to_value(const std::optional<CaptionCanvas>& canvas);

enum class CaptionResponseDetail { summary, full };

template <>
struct EnumInfo<CaptionResponseDetail> {
  static constexpr std::string_view name = "CaptionResponseDetail";
  static constexpr std::array values = {
      EnumValue<CaptionResponseDetail>{CaptionResponseDetail::summary, "summary"},
      EnumValue<CaptionResponseDetail>{CaptionResponseDetail::full, "full"}};
};

}  // namespace zuvo
