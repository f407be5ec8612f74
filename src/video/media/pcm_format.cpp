/*
 * Maps FFprobe's sample format names to the raw format audio travels in, and that to its width and
 * little-endian FFmpeg names.
 */
#include "video/media/pcm_format.h"

namespace zuvo {

PcmFormat pcm_format_for_sample_fmt(std::string_view ffprobe_sample_fmt) {
  if (ffprobe_sample_fmt == "s16" || ffprobe_sample_fmt == "s16p") return PcmFormat::s16;
  if (ffprobe_sample_fmt == "s32" || ffprobe_sample_fmt == "s32p") return PcmFormat::s32;
  // An empty or unknown name lands here too, so the choice cannot fail.
  return PcmFormat::f32;
}

std::size_t pcm_bytes_per_sample(PcmFormat format) { return format == PcmFormat::s16 ? 2 : 4; }

std::string_view pcm_muxer_name(PcmFormat format) {
  switch (format) {
    case PcmFormat::s16: return "s16le";
    case PcmFormat::s32: return "s32le";
    case PcmFormat::f32: return "f32le";
  }
  // Reached only by a value outside the enumerators.
  return "f32le";
}

std::string_view pcm_codec_name(PcmFormat format) {
  switch (format) {
    case PcmFormat::s16: return "pcm_s16le";
    case PcmFormat::s32: return "pcm_s32le";
    case PcmFormat::f32: return "pcm_f32le";
  }
  return "pcm_f32le";
}

}  // namespace zuvo
