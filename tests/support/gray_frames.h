// Every picture of a file's first video stream as FFmpeg decodes it, in grey at its stored
// size, each at its own time from the file's start: what a viewer sees at any instant.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace zuvo::testing {

struct GrayFrame {
  double start_seconds = 0;
  // As the frame states it; none where it states none.
  std::optional<double> duration_seconds;
  // width x height bytes, row by row.
  std::vector<std::uint8_t> pixels;
};

struct GrayFrames {
  int width = 0;
  int height = 0;
  std::vector<GrayFrame> frames;

  std::uint8_t pixel(const GrayFrame& frame, int x, int y) const {
    return frame.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

// Throws when FFprobe or FFmpeg fails, or when they disagree on the frame count.
GrayFrames read_gray_frames(const std::filesystem::path& file);

// How far apart two pictures of one size are, in grey levels a pixel.
double mean_difference(const GrayFrame& a, const GrayFrame& b);

}  // namespace zuvo::testing
