/*
 * Turns one JSON answer into a MediaInfo. The container's duration and size are read first, then
 * the first video stream and the first audio stream, each only if present. A problem with the
 * container's values, the rotation or the pixel ratio is passed up through ZUVO_TRY and refuses
 * the whole answer. A stream's side lengths, channel count and own duration are optional instead:
 * when they cannot be read, the field stays empty and reading goes on.
 */
#include "video/media/ffprobe_answer_parser.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "base/float_word.h"
#include "base/json.h"

namespace zuvo {
namespace {

// A rotation this far from a right angle is refused rather than rounded.
constexpr double kRotationToleranceDegrees = 0.5;

Error invalid_key(std::string_view key) {
  return Error("ffprobe returned invalid " + std::string(key), ErrorKind::invalid_input);
}

Error invalid_rotation() { return Error("ffprobe returned invalid display rotation", ErrorKind::invalid_input); }

// An unsigned 64-bit decimal integer: optional "+", then digits only.
Result<std::uint64_t> parse_unsigned(std::string_view text) {
  if (text.empty()) return Error("cannot parse integer from empty string", ErrorKind::invalid_input);
  std::string_view digits = text;
  // std::from_chars takes no plus sign, so one is dropped here. A lone "+" then fails as empty,
  // and "++5" fails the digit check.
  if (digits.front() == '+') digits.remove_prefix(1);
  // std::from_chars stops at the first character it cannot use and still reports success, so
  // without this check "12x" would be read as 12.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return Error("invalid digit found in string", ErrorKind::invalid_input);
  }
  std::uint64_t value = 0;
  const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // With at least one digit and nothing but digits left, overflow is the only error possible, as
  // for 18446744073709551616, one past the largest value.
  if (error == std::errc::result_out_of_range) {
    return Error("number too large to fit in target type", ErrorKind::invalid_input);
  }
  return value;
}

// A JSON integer that is not negative; fractions, strings and the rest are none.
std::optional<std::uint64_t> non_negative_integer(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // The sign is tested before the conversion, since -1 taken as unsigned would wrap round to
  // 18446744073709551615.
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return value.get<std::uint64_t>();
  return std::nullopt;
}

// A missing key and an unusable value look the same to the caller: a string, a fraction or a
// negative number gives none, and never an error.
std::optional<U64> count_member(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end()) return std::nullopt;
  if (const auto value = non_negative_integer(*found)) return U64(*value);
  return std::nullopt;
}

// FFprobe writes durations as strings ("12.345000"); a number is taken too.
Result<double> read_seconds(const Json& format, std::string_view key) {
  const auto found = format.find(key);
  if (found == format.end()) return Error("ffprobe omitted " + std::string(key), ErrorKind::invalid_input);
  if (found->is_number()) return found->get<double>();
  if (!found->is_string()) return invalid_key(key);
  auto parsed = parse_float_word(found->get_ref<const std::string&>());
  if (!parsed.ok()) return std::move(parsed).error().context("ffprobe returned invalid " + std::string(key));
  return parsed;
}

// Stricter than count_member: a missing key or a bad value is an error that names the key. The
// number 1024 and the string "1024" both give 1024, while the numbers -1 and 10.5 are refused.
Result<std::uint64_t> read_count(const Json& format, std::string_view key) {
  const auto found = format.find(key);
  if (found == format.end()) return Error("ffprobe omitted " + std::string(key), ErrorKind::invalid_input);
  if (found->is_number()) {
    if (const auto value = non_negative_integer(*found)) return *value;
    return invalid_key(key);
  }
  if (!found->is_string()) return invalid_key(key);
  auto parsed = parse_unsigned(found->get_ref<const std::string&>());
  if (!parsed.ok()) return std::move(parsed).error().context("ffprobe returned invalid " + std::string(key));
  return parsed;
}

// Takes the first match in listed order, so later streams of the same type have no effect. Entries
// that are not objects, or have no textual codec_type, are passed over. The pointer looks into
// `streams`, so it must not outlive the parsed document.
const Json* first_stream_of_type(const Json& streams, std::string_view codec_type) {
  for (const auto& stream : streams) {
    if (!stream.is_object()) continue;
    const auto type = stream.find("codec_type");
    if (type != stream.end() && type->is_string() && type->get_ref<const std::string&>() == codec_type) return &stream;
  }
  return nullptr;
}

// Side data wins over the older `rotate` tag; both are degrees with the same sign.
const Json* raw_rotation(const Json& stream) {
  const auto side_data = stream.find("side_data_list");
  if (side_data != stream.end() && side_data->is_array()) {
    for (const auto& entry : *side_data) {
      if (!entry.is_object()) continue;
      const auto rotation = entry.find("rotation");
      // The first entry with the key wins whatever its value's type. A malformed one is therefore
      // refused later by rotation_degrees rather than replaced by the `rotate` tag.
      if (rotation != entry.end()) return &*rotation;
    }
  }
  const auto tags = stream.find("tags");
  if (tags != stream.end() && tags->is_object()) {
    const auto rotate = tags->find("rotate");
    if (rotate != tags->end()) return &*rotate;
  }
  return nullptr;
}

Result<double> rotation_degrees(const Json& raw) {
  if (raw.is_number()) return raw.get<double>();
  if (!raw.is_string()) return invalid_rotation();
  auto parsed = parse_float_word(raw.get_ref<const std::string&>());
  if (!parsed.ok()) return std::move(parsed).error().context("ffprobe returned invalid display rotation");
  return parsed;
}

Error unsupported_rotation(double degrees) {
  // A value such as 1e300 prints more than 300 digits; snprintf cuts the text to the 63 characters
  // that fit and still terminates it.
  char value[64];
  std::snprintf(value, sizeof value, "%.3f", degrees);
  return Error(std::string("unsupported display rotation ") + value +
                   " degrees; only right-angle video orientation is supported",
               ErrorKind::invalid_input);
}

// The orientation reduced to 0, 90, 180 or -90.
Result<std::int16_t> right_angle_rotation(double degrees) {
  // NaN and infinity would slip past the tolerance test below, because the difference becomes NaN
  // and comparing NaN gives false.
  if (!std::isfinite(degrees)) return Error("display rotation must be finite", ErrorKind::invalid_input);
  // The nearest multiple of 90: 89.7 gives 90, is 0.3 away and is accepted as 90; 91 also gives 90
  // but is 1 away and is refused.
  const double right_angle = std::round(degrees / 90.0) * 90.0;
  if (std::fabs(degrees - right_angle) > kRotationToleranceDegrees) return unsupported_rotation(degrees);
  double turn = std::fmod(right_angle, 360.0);  // exact for every double
  // std::fmod keeps the sign of its first argument, so -90 stays -90 and becomes 270 here, which
  // the last case below returns as -90. 450 gives 90, and -180 gives 180.
  if (turn < 0) turn += 360.0;
  if (turn == 0) return std::int16_t{0};
  if (turn == 90) return std::int16_t{90};
  if (turn == 180) return std::int16_t{180};
  if (turn == 270) return std::int16_t{-90};
  // Only values too large to hold a whole multiple of 90 exactly land here.
  return unsupported_rotation(degrees);
}

Status fill_video(MediaInfo& info, const Json& stream) {
  info.has_video = true;
  info.width = count_member(stream, "width");
  info.height = count_member(stream, "height");
  // A stream that states no rotation counts as upright, so its display size equals its coded size.
  std::int16_t rotation = 0;
  if (const Json* raw = raw_rotation(stream)) {
    const double degrees = ZUVO_TRY(rotation_degrees(*raw));
    rotation = ZUVO_TRY(right_angle_rotation(degrees));
  }
  info.display_rotation_degrees = rotation;
  // A quarter turn swaps the sides: 1920x1080 is shown as 1080x1920. If one side is none, the none
  // moves with it.
  const bool quarter_turn = is_quarter_turn(rotation);
  info.display_width = quarter_turn ? info.height : info.width;
  info.display_height = quarter_turn ? info.width : info.height;
  info.video_codec = json_text_member(stream, "codec_name");
  info.frame_rate = json_text_member(stream, "r_frame_rate");
  info.pixel_format = json_text_member(stream, "pix_fmt");
  info.video_time_base = json_text_member(stream, "time_base");
  const auto pixel_ratio = json_text_member(stream, "sample_aspect_ratio");
  // A missing ratio is passed on as none, leaving its meaning to parse_pixel_ratio; a ratio that
  // function refuses fails the whole answer.
  info.pixel_ratio = ZUVO_TRY(parse_pixel_ratio(pixel_ratio ? std::optional<std::string_view>(*pixel_ratio)
                                                                : std::nullopt));
  // Matroska states none ("N/A" or nothing).
  if (const auto duration = read_seconds(stream, "duration"); duration.ok() && std::isfinite(*duration)) {
    // Reached only with a finite value. A failed read is dropped here, unlike the container's
    // duration, whose failure ends the read.
    info.video_duration_seconds = *duration;
  }
  return {};
}

// Returns no status because nothing in it can refuse the answer: an unreadable channel count or
// duration leaves its field unset.
void fill_audio(MediaInfo& info, const Json& stream) {
  info.has_audio = true;
  info.audio_codec = json_text_member(stream, "codec_name");
  info.sample_rate = json_text_member(stream, "sample_rate");
  info.channels = count_member(stream, "channels");
  if (const auto duration = read_seconds(stream, "duration"); duration.ok() && std::isfinite(*duration)) {
    info.audio_duration_seconds = *duration;
  }
}

}  // namespace

Result<MediaInfo> media_info_from_ffprobe_answer(std::string display_name, std::string_view answer) {
  auto document = parse_json(answer);
  if (!document.ok()) return std::move(document).error().context("ffprobe returned invalid JSON");
  const Json& root = *document;

  const auto format = root.find("format");  // end() for anything but an object
  if (format == root.end() || !format->is_object()) {
    return Error("ffprobe response did not contain format metadata", ErrorKind::invalid_input);
  }
  MediaInfo info;
  info.path = std::move(display_name);
  // Both values are required, so an answer whose container states no duration is refused here even
  // if its streams state their own.
  info.duration_seconds = ZUVO_TRY(read_seconds(*format, "duration"));
  info.size_bytes = ZUVO_TRY(read_count(*format, "size"));

  const auto streams = root.find("streams");
  if (streams == root.end() || !streams->is_array()) {
    return Error("ffprobe response did not contain stream metadata", ErrorKind::invalid_input);
  }
  // Either stream may be absent. An empty list still gives a MediaInfo, with neither fill function
  // run; only a missing or malformed list is an error.
  if (const Json* video = first_stream_of_type(*streams, "video")) ZUVO_TRY(fill_video(info, *video));
  if (const Json* audio = first_stream_of_type(*streams, "audio")) fill_audio(info, *audio);
  info.format_name = json_text_member(*format, "format_name");
  return info;
}

}  // namespace zuvo
