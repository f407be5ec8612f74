// The picture size a composing render (B-roll, transitions, captions) writes: its lead
// input's size as displayed, after the rotation metadata, in its stored pixels.
#pragma once

#include <cstdint>
#include <string>

namespace zuvo {

struct FrameSize {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  friend bool operator==(const FrameSize&, const FrameSize&) = default;
};

// "W:H", as scale, crop and pad take it.
std::string frame_size_text(FrameSize frame);

}  // namespace zuvo
