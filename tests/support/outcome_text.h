// Results as short texts, so a table of cases can compare them with one EXPECT_EQ.
#pragma once

#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "video/args/time_range.h"

namespace zuvo::testing {

// "ok", or the error's whole chain on one line.
inline std::string status_text(const Status& status) { return status.ok() ? "ok" : status.error().single_line(); }

// "(start, end)" per range, in the JSON form the documents write.
inline std::string ranges_text(const std::vector<ClipRange>& ranges) {
  std::string out;
  for (const auto& range : ranges) {
    out += "(" + Json(range.start_seconds).dump() + ", " + Json(range.end_seconds).dump() + ")";
  }
  return out;
}

}  // namespace zuvo::testing
