// An input seek ("-ss N" before "-i") in whole seconds, and the times written for FFmpeg
// after it. Which inputs seek, and how far, is decided with the media (media/exact_seek.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zuvo {

struct InputSeek {
  // 0: no seek, the input is read from its start.
  std::uint64_t whole_seconds = 0;
  friend bool operator==(const InputSeek&, const InputSeek&) = default;
};

// Whether FFprobe names the container Matroska or WebM ("matroska,webm").
bool is_matroska_family(std::string_view format_name);
// Whether FFprobe names the container MP4 or QuickTime ("mov,mp4,m4a,3gp,3g2,mj2").
bool is_quicktime_family(std::string_view format_name);

// "-ss" and the whole seconds, to go before the input's "-i"; nothing without a seek.
std::vector<std::string> input_seek_args(InputSeek seek);

// A time written for FFmpeg in plain decimal notation, moved back by the seek. The digits
// after the point stay as written, since FFmpeg reads them (to six, the rest dropped)
// rather than the double they came from. A time before the seek is a fault of the caller's
// (std::logic_error).
std::string seconds_after_seek(std::string_view seconds_text, InputSeek seek);

}  // namespace zuvo
