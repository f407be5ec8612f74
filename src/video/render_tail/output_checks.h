// The checks of what a render wrote: its orientation, its length and its picture's length
// against what was asked, read from the output's probe.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "video/args/time_range.h"
#include "video/args/video_rotation.h"
#include "video/media/frame_rate.h"
#include "video/media/media_info.h"

namespace zuvo {

// The output carries no display matrix and has the input's picture turned by the input's
// rotation plus the baked one.
Status check_rendered_orientation(const MediaInfo& input, const MediaInfo& output,
                                  std::optional<VideoRotation> baked_rotation);

// What a render was asked to make, for the check of what FFmpeg wrote: FFmpeg exits 0 on
// an input shorter than its container declares (a file cut short after its index, a
// forged duration) and writes what it found, so only the written file shows the loss.
struct ExpectedOutput {
  double duration_seconds = 0;
  // Joined segments; each may gain or lose about a frame at its edges.
  std::size_t segments = 1;
  // One frame of the input: 1 / its frame rate, or 1 / kMinFrameRate when FFprobe gives none.
  double frame_seconds = 1 / kMinFrameRate;
  // The input had audio and the output should carry it.
  bool audio = false;
  // What the kept frames fill, which the output's picture lasts within one frame; none
  // where it is not checked.
  std::optional<double> picture_seconds;
  // Pictures joined that each end on their own frame grid (a transition's two clips): the
  // picture may differ from `picture_seconds` by a frame each.
  std::size_t picture_pieces = 1;
  // How far the picture may be from `picture_seconds` where the render counted its pictures
  // (a transition: a picture of the asked length); none: a frame a piece joined
  // (picture_length_tolerance).
  std::optional<double> picture_tolerance_seconds = std::nullopt;
  // How far the sound may end from the picture, where the render cut both at the same
  // instants (a transition: half a picture); none where it is not checked.
  std::optional<double> sound_to_picture_tolerance_seconds = std::nullopt;
};

inline constexpr double kOutputDurationSlackSeconds = 0.5;
// The container's rounding of a picture's length: an MP4 states 2.000313 s for 2 s.
inline constexpr double kPictureLengthSlackSeconds = 0.005;
// FFmpeg writes a single read's last frame for its own guess of the rate. A phone's jittery
// timestamps state a rate of 120/1 or 240/1 for 30 fps, and the guess is then a camera
// frame: so the picture's length is allowed at least this much, whatever the stated rate.
inline constexpr double kLongestGuessedFrameSeconds = 1.0 / 24;

// "expected 3.9 seconds, found 2.043 seconds": milliseconds, "no duration" where a time is
// not finite. How every check of media against its container's word states the loss.
std::string expected_found_text(double expected_seconds, double found_seconds);

// Within half a second plus one frame per segment of the expected duration; a time that is
// not finite never is.
bool duration_within_tolerance(const ExpectedOutput& expected, double found_seconds);

// The output carries audio where expected ("rendered output has no audio stream, but the
// input's audio was to be kept") and lasts the expected time within half a second plus
// one frame per segment ("rendered output duration mismatch: expected 3.9 seconds, found
// 2.043 seconds"); where a picture length is expected, check_picture_length; where the sound
// is to end with the picture, check_sound_length against the picture's length.
Status check_rendered_output(const ExpectedOutput& expected, const MediaInfo& output);

// A render over whole inputs: its output upright as `source` (nothing baked) and as expected.
Status check_upright_output(const MediaInfo& source, const ExpectedOutput& expected, const MediaInfo& output);

// One frame (at least kLongestGuessedFrameSeconds) per piece joined, each ending on its own
// frame grid, and kPictureLengthSlackSeconds.
double picture_length_tolerance(double frame_seconds, std::size_t pieces);

// Where the output's container states its picture's length, it lasts `picture_seconds` within
// `tolerance_seconds` ("rendered picture length mismatch: expected 2 seconds, found 2.4
// seconds"): a last frame written longer than it was kept, or a picture that stopped before
// its sound, is refused.
Status check_picture_length(double picture_seconds, double tolerance_seconds, const MediaInfo& output);

// The first way a copy of `source` that keeps its picture differs from it: "no video stream",
// "picture size mismatch: expected 160x120, found 320x240", a display rotation or a frame
// rate ("frame rate mismatch: expected 30/1, found 25/1"); none where it keeps them all.
std::optional<std::string> kept_picture_mismatch(const MediaInfo& source, const MediaInfo& output);

// "duration mismatch: expected 5 seconds, found 4.8 seconds".
std::string duration_mismatch(double expected_seconds, double found_seconds);

// Where the output's container states both streams' lengths, its sound lasts `picture_seconds`
// within `tolerance_seconds` ("rendered sound length mismatch: expected 2.24 seconds, found
// 2.214 seconds").
Status check_sound_length(double picture_seconds, double tolerance_seconds, const MediaInfo& output);

// After a retimed render: the output's audio presence matches the input's and its
// duration is kept / speed within (ranges + 2) / fps / speed + 0.1 seconds.
bool retimed_duration_matches(const MediaInfo& input, const MediaInfo& output, const std::vector<ClipRange>& ranges,
                              double speed, double frames_per_second);

}  // namespace zuvo
