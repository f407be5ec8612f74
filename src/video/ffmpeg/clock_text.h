// FFmpeg's clock text, "HH:MM:SS.frac": its progress report's time and Matroska's DURATION tag.
#pragma once

#include <optional>
#include <string_view>

namespace zuvo {

// Seconds, with a "-" before the text while the first timestamps are still negative; none
// for anything else.
std::optional<double> clock_seconds(std::string_view text);

}  // namespace zuvo
