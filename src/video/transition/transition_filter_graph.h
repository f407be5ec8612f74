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
#include "video/media/pixel_shape.h"
#include "video/media/picture_pacing.h"
#include "video/transition/join_pictures.h"

namespace zuvo {

// How far the extended audio of an audio crossfade may reach past either end of its source.
inline constexpr double kTransitionAudioToleranceSeconds = 0.000001;

// One side of a transition: the range kept and what the probe said about its source.
struct TransitionClip {
  ClipRange range;
  double media_duration_seconds = 0;
  std::int16_t rotation_degrees = 0;
  // Where its picture starts on its input's frames; by default the frames that start inside
  // the range, the first moved to the range's start: right where frames come a nominal frame apart.
  RangePicture picture = {};
  // Its picture upright, in its stored pixels: fitted by the shape it is shown at.
  PictureShape shape = {};
  // Goes first in its chain: the restamp onto a clock no coarser than a picture
  // (kept_picture_clock_prefix), where its input's ticks are longer, or nothing.
  std::string clock_prefix = {};
};

// Where each input is read from; its trims are moved back to match.
struct TransitionSeeks {
  InputSeek first;
  InputSeek second;
};

// The `xfade` transition name of a picture transition; none for the two cuts.
std::optional<std::string_view> xfade_transition_name(TransitionKind kind);

// How the clips of a join of `kind` are paced: on the graph's clock for a cut, on a clock
// of one tick a picture for a picture transition.
PacedFor transition_clip_use(TransitionKind kind);

// The picture chain of input `input_index`: its range trimmed, rotated into its display
// orientation, paced by `pacing` (range_pacing: its last picture held where its range's is,
// or where its frames fill fewer than `pictures`), brought into the output's pixels and
// fitted inside the output on black bars, by the shape each is shown at. A still on screen
// at the start is placed at it; the pacing's trim ends the picture after `pictures` of
// them, however the input's frames meet the range's end and whatever time FFmpeg gives the
// trimmed stream's end.
std::string transition_input_filter(const PicturePacing& pacing, const PictureShape& output, int input_index,
                                    std::string_view label, const TransitionClip& clip, std::int64_t pictures,
                                    InputSeek seek = {});

// How long a clip's frames last: its cut on its input's frames, which starts at the first
// frame the range keeps; where its last picture is held to the cut's end, the range itself,
// as far as the cut reaches.
double clip_picture_seconds(const TransitionClip& clip);

// Where a clip's first picture starts on its input: the first frame the range keeps, or the
// range's start where a still on screen there is shown from it. The clip's sound is cut
// there too, and where its pictures end.
double picture_start_seconds(const TransitionClip& clip);

// How long a clip was asked to last: its range, as far as its cut reaches.
double clip_asked_seconds(const TransitionClip& clip);

// The pictures of a join of `kind` of the two clips at the pacing's rate, counted from the
// lengths they were asked for, so the join lasts the asked length within half a picture.
JoinPictures transition_join_pictures(TransitionKind kind, const TransitionClip& first, const TransitionClip& second,
                                      double transition_seconds, const PicturePacing& pacing);

// The earliest time a clip's picture is read: a still shown from the range's start began
// before it.
double picture_read_from_seconds(const TransitionClip& clip);

// The earliest time the second input's picture or sound is kept: an audio crossfade's sound
// starts half the transition before the range (never before 0).
double second_clip_read_from_seconds(TransitionKind kind, const TransitionClip& second, double transition_seconds);

// The whole graph, ending in "[outv]" and "[outa]": the output is `frame` (the first clip's
// display size) in the first clip's pixels, paced by `pacing` (transition_clip_use) and
// holding exactly transition_join_pictures' output pictures, each clip's sound cut at the
// instants its picture is and padded to them, so the sound lasts as long as the picture.
// Every kind but "hard_cut" needs a transition shorter than both clips; "audio_crossfade"
// needs half the transition as unused audio after the first range and before the second.
Result<std::string> transition_filter_graph(TransitionKind kind, FrameSize frame, const TransitionClip& first,
                                            const TransitionClip& second, double transition_seconds,
                                            const PicturePacing& pacing, TransitionSeeks seeks = {});

}  // namespace zuvo
