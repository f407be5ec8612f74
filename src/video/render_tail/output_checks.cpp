/*
 * Compares the probed facts of a rendered file with what was expected and words the first
 * difference found. check_upright_output runs the orientation check and then
 * check_rendered_output, which goes through audio presence, total duration, picture length and
 * sound length in that order. The picture and sound length checks pass when the output reports no
 * duration for that stream. kept_picture_mismatch and retimed_duration_matches are separate
 * comparisons that give a text or a bool instead of an Error.
 */
#include "video/render_tail/output_checks.h"

#include <algorithm>
#include <cmath>

#include "video/ffmpeg/ffmpeg_numbers.h"
#include "video/media/pixel_shape.h"

namespace zuvo {
namespace {

constexpr double kSpeedCheckSlackSeconds = 0.1;
// Segments each may lose or gain about a frame at their edges, plus two for the ends.
constexpr std::size_t kSpeedCheckExtraFrames = 2;

std::string size_text(const std::optional<U64>& value) {
  return value ? std::to_string(value->value) : std::string("unknown");
}

// The sign is chosen so that the result can be added to the input's display rotation; a clockwise
// turn counts as negative.
int baked_degrees(std::optional<VideoRotation> rotation) {
  if (!rotation) return 0;
  switch (*rotation) {
    case VideoRotation::clockwise90: return -90;
    case VideoRotation::counter_clockwise90: return 90;
    case VideoRotation::rotate180: return 180;
  }
  return 0;
}

}  // namespace

Status check_rendered_orientation(const MediaInfo& input, const MediaInfo& output,
                                  std::optional<VideoRotation> baked_rotation) {
  // In C++ the remainder keeps the sign of the dividend, so 360 is added before the second
  // remainder. An unrotated input baked clockwise gives -90, then 270; an input at 90 baked
  // counter-clockwise gives 180.
  const int expected = ((input.display_rotation_degrees.value + baked_degrees(baked_rotation)) % 360 + 360) % 360;
  if (output.display_rotation_degrees.value != 0) {
    return Error("rendered video retained a " + std::to_string(output.display_rotation_degrees.value) +
                 " degree display matrix instead of baking orientation into its pixels");
  }
  const bool quarter_turn = is_quarter_turn(expected);
  // A quarter turn swaps the sides: an input stored as 1920x1080 with a rotation of 90 must come
  // out as 1080x1920.
  const auto& expected_width = quarter_turn ? input.height : input.width;
  const auto& expected_height = quarter_turn ? input.width : input.height;
  if (output.width != expected_width || output.height != expected_height) {
    return Error("rendered video orientation mismatch: expected " + size_text(expected_width) + "x" +
                 size_text(expected_height) + ", got " + size_text(output.width) + "x" + size_text(output.height));
  }
  // The pixels turn with the picture; a render that lost their shape shows it squeezed.
  const PixelRatio expected_pixels = quarter_turn ? input.pixel_ratio.turned() : input.pixel_ratio;
  if (output.pixel_ratio != expected_pixels) {
    return Error("rendered video pixel shape mismatch: expected " + pixel_ratio_label(expected_pixels) + ", got " +
                 pixel_ratio_label(output.pixel_ratio));
  }
  return {};
}

std::string expected_found_text(double expected_seconds, double found_seconds) {
  return "expected " + seconds_in_message(expected_seconds) + ", found " + seconds_in_message(found_seconds);
}

bool duration_within_tolerance(const ExpectedOutput& expected, double found_seconds) {
  // The allowance grows by one frame per segment. Ten segments at 0.04 s a frame add 0.4 s to the
  // fixed slack.
  const double tolerance =
      kOutputDurationSlackSeconds + static_cast<double>(expected.segments) * expected.frame_seconds;
  return std::fabs(found_seconds - expected.duration_seconds) <= tolerance;
}

Status check_rendered_output(const ExpectedOutput& expected, const MediaInfo& output) {
  if (expected.audio && !output.has_audio) {
    return Error("rendered output has no audio stream, but the input's audio was to be kept");
  }
  if (!duration_within_tolerance(expected, output.duration_seconds)) {
    return Error("rendered output duration mismatch: " +
                 expected_found_text(expected.duration_seconds, output.duration_seconds));
  }
  if (expected.picture_seconds) {
    // A tolerance given by the caller replaces the one worked out from the frame length and the
    // number of pieces.
    ZUVO_TRY(check_picture_length(*expected.picture_seconds,
                                  expected.picture_tolerance_seconds.value_or(
                                      picture_length_tolerance(expected.frame_seconds, expected.picture_pieces)),
                                  output));
  }
  // The sound is held against the picture length found in the output, not the expected one, so
  // this needs a reported video duration.
  if (expected.sound_to_picture_tolerance_seconds && output.video_duration_seconds) {
    return check_sound_length(*output.video_duration_seconds, *expected.sound_to_picture_tolerance_seconds, output);
  }
  return {};
}

Status check_upright_output(const MediaInfo& source, const ExpectedOutput& expected, const MediaInfo& output) {
  // No extra rotation is passed, so the source's own display rotation is the only turn expected in
  // the pixels.
  ZUVO_TRY(check_rendered_orientation(source, output, std::nullopt));
  return check_rendered_output(expected, output);
}

double picture_length_tolerance(double frame_seconds, std::size_t pieces) {
  // Zero pieces count as one, so the tolerance includes at least one frame. Taking the larger
  // frame length also keeps a frame_seconds of 0 from shrinking it to the slack alone.
  const double frames = static_cast<double>(std::max<std::size_t>(pieces, 1));
  return frames * std::max(frame_seconds, kLongestGuessedFrameSeconds) + kPictureLengthSlackSeconds;
}

Status check_picture_length(double picture_seconds, double tolerance_seconds, const MediaInfo& output) {
  if (!output.video_duration_seconds) return {};
  const double found = *output.video_duration_seconds;
  // The negated comparison makes a NaN length a mismatch instead of letting it pass.
  if (!(std::fabs(found - picture_seconds) <= tolerance_seconds)) {
    return Error("rendered picture length mismatch: " + expected_found_text(picture_seconds, found));
  }
  return {};
}

// An empty result means that the picture matches. Unlike check_rendered_orientation, this expects
// the display rotation to be carried over unchanged, not baked into the pixels.
std::optional<std::string> kept_picture_mismatch(const MediaInfo& source, const MediaInfo& output) {
  if (!output.has_video) return "no video stream";
  if (output.width != source.width || output.height != source.height) {
    return "picture size mismatch: expected " + size_text(source.width) + "x" + size_text(source.height) +
           ", found " + size_text(output.width) + "x" + size_text(output.height);
  }
  if (output.display_rotation_degrees.value != source.display_rotation_degrees.value) {
    return "display rotation mismatch: expected " + std::to_string(source.display_rotation_degrees.value) +
           ", found " + std::to_string(output.display_rotation_degrees.value);
  }
  if (output.frame_rate != source.frame_rate) {
    return "frame rate mismatch: expected " + source.frame_rate.value_or("none") + ", found " +
           output.frame_rate.value_or("none");
  }
  return std::nullopt;
}

std::string duration_mismatch(double expected_seconds, double found_seconds) {
  return "duration mismatch: " + expected_found_text(expected_seconds, found_seconds);
}

Status check_sound_length(double picture_seconds, double tolerance_seconds, const MediaInfo& output) {
  if (!output.audio_duration_seconds) return {};
  const double found = *output.audio_duration_seconds;
  if (!(std::fabs(found - picture_seconds) <= tolerance_seconds)) {
    return Error("rendered sound length mismatch: " + expected_found_text(picture_seconds, found));
  }
  return {};
}

bool retimed_duration_matches(const MediaInfo& input, const MediaInfo& output, const std::vector<ClipRange>& ranges,
                              double speed, double frames_per_second) {
  // Audio must be present in both or in neither; sound that was gained fails just like sound that
  // was lost.
  if (output.has_audio != input.has_audio) return false;
  const double expected = total_seconds(ranges) / speed;
  // Both the expected length and the frame allowance shrink with speed. Three ranges totalling 20
  // s at speed 2 and 25 frames a second should last 10 s, give or take 5 / 25 / 2 + 0.1 = 0.2 s.
  const double tolerance =
      static_cast<double>(ranges.size() + kSpeedCheckExtraFrames) / frames_per_second / speed + kSpeedCheckSlackSeconds;
  return !(std::fabs(output.duration_seconds - expected) > tolerance);
}

}  // namespace zuvo
