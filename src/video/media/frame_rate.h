// What a render makes of a video stream's frame rate as FFprobe states it: one reading for
// every render, so a cut, a speed change, a transition, captions, B-roll and a cleanup of
// the same stream all time its frames alike.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "video/media/media_info.h"

namespace zuvo {

inline constexpr double kMinFrameRate = 1;
inline constexpr double kMaxFrameRate = 240;

// Some stated rates are no spacing of the stream's frames. FFprobe states the clock of
// Matroska and WebM (1000/1) as the rate of a stream whose frames come unevenly and whose
// codec states none, as a screen recording's; its average rate there is not its frames'
// spacing either (five stills in 12 s average 0.42 fps). Any stated rate above
// kMaxFrameRate is taken so, as a QuickTime file's 1/600 clock (300/1) under uneven frames
// is, since no camera frame is that short; and any below kMinFrameRate, as a slide talk
// exported at one picture a slide (1/3) states, since such a picture is a still. Such a
// stream's nominal frame is a recorder's usual 30 fps one.
inline constexpr double kStandInFrameRate = 30;

// FFprobe's frame-rate text ("30000/1001" or "25") as frames per second within 1..240.
Result<double> parse_frame_rate(const std::optional<std::string>& frame_rate);

// Whether the input's stated frame rate is above kMaxFrameRate: a clock's, as above.
bool states_clock_rate(const MediaInfo& input);

// Whether the input's stated frame rate is no spacing of its frames, as above: a clock's,
// or below kMinFrameRate.
bool states_recording_of_stills(const MediaInfo& input);

// The rate every render makes of the input's frames: its own (parse_frame_rate, with its
// errors), or kStandInFrameRate for a recording of stills.
Result<double> nominal_frame_rate(const MediaInfo& input);

// The same rate as FFmpeg reads it exactly: the stated text ("30000/1001"), or the stand-in's.
Result<std::string> nominal_frame_rate_text(const MediaInfo& input);

// 1 / the input's nominal frame rate; 1 / kMinFrameRate when it has none that parses.
double frame_seconds_of(const MediaInfo& input);

}  // namespace zuvo
