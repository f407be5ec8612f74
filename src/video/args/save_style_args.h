// Arguments of the caption-style save tool.
#pragma once

#include <string>
#include <string_view>
#include <tuple>

#include "base/record.h"
#include "captions/caption_style.h"

namespace zuvo {

// Plain value whose fields() table ties three JSON keys to a caption style and two strings; the
// descriptions are empty, and nothing here checks the strings, so an empty one can be held.
struct SaveStyleArgs {
  std::string name;
  CaptionStyle style;
  std::string output_name;

  static constexpr std::string_view record_name = "SaveStyleArgs";
  static constexpr auto fields() {
    return std::tuple{
        field("name", &SaveStyleArgs::name, ""),
        field("style", &SaveStyleArgs::style, ""),
        field("output_name", &SaveStyleArgs::output_name, ""),
    };
  }
};

}  // namespace zuvo
