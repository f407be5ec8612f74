// The picture size a composing render (B-roll, transitions, captions) writes: its lead
// input's size as displayed, after the rotation metadata, in its stored pixels.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zuvo {

struct MediaInfo;

struct FrameSize {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  friend bool operator==(const FrameSize&, const FrameSize&) = default;
};

// "W:H", as scale, crop and pad take it.
std::string frame_size_text(FrameSize frame);

// The display size, or "FFprobe omitted <role> width" / "... height" when the probe left one out.
Result<FrameSize> display_frame_size(const MediaInfo& info, std::string_view role);

}  // namespace zuvo
