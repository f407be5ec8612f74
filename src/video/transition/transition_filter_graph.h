// The filter graph that joins a range of one video to a range of another: both pictures
// fitted to the first video's display size and rate, both sounds to 48 kHz stereo, then
// a concatenation or an `xfade`, and a concatenation or an `acrossfade`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "video/args/time_range.h"
#include "video/args/transition_args.h"
#include "video/ffmpeg/input_seek.h"
#include "video/ffmpeg/picture_pacing.h"
#include "video/frame_size.h"

namespace zuvo {

// How far the extended audio of an audio crossfade may reach past either end of its source.
inline constexpr double kTransitionAudioToleranceSeconds = 0.000001;

// How a clip's picture meets its input's frames (snap_to_frame_grid). By default the frames
// that start inside the range, the first moved to the range's start: the frame grid's rule,
// right where frames come a nominal frame apart.
struct ClipPicture {
  // The range as cut on the frame grid; none: as asked.
  std::optional<ClipRange> cut;
  // A still on screen at the cut's start that began before it: where it begins, and the
  // fence before it (halfway from the frame before) that the trim starts at. It is shown
  // from the cut's start.
  std::optional<double> still_start_seconds;
  double still_fence_seconds = 0;
  // The cut ends inside a still, or with the input's last frame, which is held to its end.
  bool held_to_end = false;
};

// One side of a transition: the range kept and what the probe said about its source.
struct TransitionClip {
  ClipRange range;
  double media_duration_seconds = 0;
  std::int16_t rotation_degrees = 0;
  ClipPicture picture = {};
  // Its picture upright, in its stored pixels: fitted by the shape it is shown at.
  PictureShape shape = {};
};

// Where each input is read from; its trims are moved back to match.
struct TransitionSeeks {
  InputSeek first;
  InputSeek second;
};

// The `xfade` transition name of a picture transition; none for the two cuts.
std::optional<std::string_view> xfade_transition_name(TransitionKind kind);

// The picture chain of input `input_index`: its range trimmed, rotated into its display
// orientation, paced at `pacing`'s rate, brought into the output's pixels and fitted inside
// the output on black bars, by the shape each is shown at. A still on screen at the start is
// placed at it; the clip's last picture is held where its cut ends inside a still or at the
// input's end (ClipPicture::held_to_end), whatever `pacing` says of holding; and a trim after
// the pacing ends the picture where the cut does, whatever time FFmpeg gives the trimmed
// stream's end.
std::string transition_input_filter(const PicturePacing& pacing, const PictureShape& output, int input_index,
                                    std::string_view label, const TransitionClip& clip, InputSeek seek = {});

// The earliest time a clip's picture is read: a still shown from the range's start began
// before it.
double picture_read_from_seconds(const TransitionClip& clip);

// The earliest time the second input's picture or sound is kept: an audio crossfade's sound
// starts half the transition before the range (never before 0).
double second_clip_read_from_seconds(TransitionKind kind, const TransitionClip& second, double transition_seconds);

// The whole graph, ending in "[outv]" and "[outa]": the output is `frame` (the first clip's
// display size) in the first clip's pixels. Every kind but "hard_cut" needs a transition shorter than both clips;
// "audio_crossfade" needs half the transition as unused audio after the first range and
// before the second.
Result<std::string> transition_filter_graph(TransitionKind kind, FrameSize frame, const TransitionClip& first,
                                            const TransitionClip& second, double transition_seconds,
                                            const PicturePacing& pacing, TransitionSeeks seeks = {});

}  // namespace zuvo
