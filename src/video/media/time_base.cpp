/*
 * Splits a clock's text at its first slash and reads each side as an integer.
 */
#include "video/media/time_base.h"

#include "video/ffmpeg/ffprobe_compact.h"

namespace zuvo {

std::optional<TimeBase> parse_time_base(std::string_view text) {
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto num = compact_integer(text.substr(0, slash));
  const auto den = compact_integer(text.substr(slash + 1));
  // Refusing zero keeps TimeBase::seconds from dividing by it.
  if (!num || !den || *num <= 0 || *den <= 0) return std::nullopt;
  return TimeBase{*num, *den};
}

}  // namespace zuvo
