// Arguments of the playback-copy tool: a closed record, so a key it does not
// define is refused rather than ignored.
#pragma once

#include <string>
#include <string_view>
#include <tuple>

#include "base/record.h"

namespace zuvo::playback {

struct Args {
  std::string input_path;
  std::string output_name;

  static constexpr std::string_view record_name = "Args";
  static constexpr bool closed = true;
  static constexpr auto fields() {
    return std::tuple{field("input_path", &Args::input_path, ""), field("output_name", &Args::output_name, "")};
  }
};

}  // namespace zuvo::playback
