// What one FFprobe run says about one media file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/record.h"
#include "video/media/pixel_shape.h"

namespace zuvo {

struct MediaInfo {
  std::string path;
  // The container's duration; in the probe a call works on (bound_by_content), what the
  // file holds where its header disagrees with that by more than a picture.
  double duration_seconds = 0;
  U64 size_bytes;
  std::optional<std::string> format_name;
  bool has_video = false;
  bool has_audio = false;
  std::optional<U64> width;
  std::optional<U64> height;
  std::optional<U64> display_width;
  std::optional<U64> display_height;
  // 0, 90, 180 or -90.
  I16 display_rotation_degrees;
  std::optional<std::string> video_codec;
  std::optional<std::string> audio_codec;
  // As FFprobe writes them: "30000/1001", "48000".
  std::optional<std::string> frame_rate;
  std::optional<std::string> sample_rate;
  std::optional<U64> channels;
  // How long the first video stream lasts, where its container states it. Kept out of the
  // record's JSON form: only the checks after a render read it.
  std::optional<double> video_duration_seconds;
  // The same for the first audio stream: a render's output's sound is checked against its picture.
  std::optional<double> audio_duration_seconds;
  // The first video stream's pixel format ("yuv420p", "yuv422p10le"). Kept out of the JSON form:
  // only the playback copy reads it.
  std::optional<std::string> pixel_format;
  // The shape of its stored pixels, as stored (before the display rotation). Kept out of the
  // JSON form: the renders that combine or draw on pictures read it.
  PixelRatio pixel_ratio;
  // The clock its frames are stamped on ("1/15360"). Kept out of the JSON form: a caption
  // render stamps its paced pictures on it again.
  std::optional<std::string> video_time_base;
  // The container's duration where it disagrees with what the file holds (a forged or broken
  // header) and `duration_seconds` was bounded by that; none otherwise. Kept out of the JSON
  // form: the messages of a call that works on the file name both lengths.
  std::optional<double> stated_duration_seconds;

  static constexpr std::string_view record_name = "MediaInfo";
  static constexpr auto fields() {
    return std::tuple{
        field("path", &MediaInfo::path, "The path the probe was asked about."),
        field("duration_seconds", &MediaInfo::duration_seconds, "Container duration in seconds."),
        field("size_bytes", &MediaInfo::size_bytes, "File size in bytes."),
        field("format_name", &MediaInfo::format_name, "Container format names."),
        field("has_video", &MediaInfo::has_video, "Whether a video stream exists."),
        field("has_audio", &MediaInfo::has_audio, "Whether an audio stream exists."),
        field("width", &MediaInfo::width, "Stored picture width in pixels."),
        field("height", &MediaInfo::height, "Stored picture height in pixels."),
        field("display_width", &MediaInfo::display_width, "Width as shown, after the display rotation."),
        field("display_height", &MediaInfo::display_height, "Height as shown, after the display rotation."),
        field("display_rotation_degrees", &MediaInfo::display_rotation_degrees,
              "Display orientation: 0, 90, 180 or -90."),
        field("video_codec", &MediaInfo::video_codec, "Codec of the first video stream."),
        field("audio_codec", &MediaInfo::audio_codec, "Codec of the first audio stream."),
        field("frame_rate", &MediaInfo::frame_rate, "Frame rate as FFprobe writes it, e.g. 30000/1001."),
        field("sample_rate", &MediaInfo::sample_rate, "Audio sample rate as text."),
        field("channels", &MediaInfo::channels, "Audio channel count."),
    };
  }
};

}  // namespace zuvo
