// The raw sample format that carries a cut's audio from its decoder, through the engine,
// into the encode: the source's own precision, so a lossless output stays as deep as its
// source and nothing is rounded on the way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zuvo {

enum class PcmFormat : std::uint8_t { s16, s32, f32 };

// 16- and 32-bit integer sources keep their width; every other decoded format (AAC's
// planar float, double, 8-bit) travels as 32-bit float, which holds it exactly.
PcmFormat pcm_format_for_sample_fmt(std::string_view ffprobe_sample_fmt);

std::size_t pcm_bytes_per_sample(PcmFormat format);
// FFmpeg's raw format ("s16le") and its codec ("pcm_s16le").
std::string_view pcm_muxer_name(PcmFormat format);
std::string_view pcm_codec_name(PcmFormat format);

// The audio stream's layout as a cut carries it.
struct AudioLayout {
  std::uint32_t sample_rate = 48000;
  std::uint32_t channels = 2;
  // FFmpeg's name ("stereo", "5.1(side)"); none when FFprobe knows no layout.
  std::optional<std::string> channel_layout;
  PcmFormat format = PcmFormat::f32;

  std::size_t bytes_per_frame() const { return channels * pcm_bytes_per_sample(format); }
};

}  // namespace zuvo
