// How every render brings a source's pictures to its output's pace, decided once from the
// one reading of the source and used whole: the rate (exact, as the source states it), whether
// the last picture is held on, the clock the paced pictures are stamped on, and, for a range
// of the source, which picture it starts with. Captions, B-roll (its base and every window) and
// transitions (each clip) pace by it; a cut keeps its frames' own times on its clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "video/args/time_range.h"
#include "video/media/frame_grid.h"
#include "video/media/media_info.h"
#include "video/media/time_base.h"

namespace zuvo {

// A frame rate as FFmpeg reads its text exactly: "30000/1001" is 30000/1001, "30" is 30/1.
struct ExactFrameRate {
  std::int64_t num = 1;
  std::int64_t den = 1;
  friend bool operator==(const ExactFrameRate&, const ExactFrameRate&) = default;
};

// The nearest whole number of pictures in `seconds` at `rate`, half a picture rounding up.
std::int64_t whole_pictures(double seconds, ExactFrameRate rate);

// How long `pictures` pictures last at `rate`.
double pictures_seconds(std::int64_t pictures, ExactFrameRate rate);

// How long a source's last picture stays on screen, one rule for every render. Matroska and
// WebM store no duration for a frame: a browser's recorder writes a frame when the screen
// changes and none while it stays still, and every player shows the last frame until the
// file ends, whatever rate FFprobe states (and whatever a stream's DURATION tag says, which
// FFmpeg's writer takes from its own guess of the frame's length). There the last picture is
// on screen to the container's duration. MP4, MOV and AVI store each frame's duration, and
// the last picture lasts as long as that says.
bool last_picture_shown_to_file_end(std::string_view format_name);
bool last_picture_shown_to_file_end(const MediaInfo& source);

// What the paced pictures become, which decides how long the last one is held and their clock.
enum class PacedFor {
  // The source's whole picture under caption cards: held to the output's end (its "-t"), as
  // long as the source when its picture ends sooner, and stamped back on the source's own
  // clock, so a card's edge that falls on a picture stays on it.
  captions,
  // The A-roll under B-roll windows, and the windows laid over it: on the graph's microsecond
  // clock; the last picture held to the A-roll's end where it is shown to the file's end
  // (last_picture_shown_to_file_end), and where FFprobe states a clock as the rate.
  broll,
  // A cut's picture retimed for its speed: on the pacing's own clock, the last picture held
  // where it is shown to the file's end, and the pictures ended where the cut's picture ends
  // (ends_at_picture_end).
  speed_change,
  // One clip of a transition joined by a cut: its last picture held where its range's is
  // (range_pacing), so it lasts as long as its cut asks, whatever the source's frames do at
  // the cut's end (a trim after the pacing ends it there); on the graph's microsecond clock
  // that both clips share for the join.
  transition_clip,
  // One clip of a picture transition (`xfade`): as a clip joined by a cut, but left on the
  // pacing's own clock of one tick a picture, where the transition's start and length fall
  // on whole pictures whatever the rate, and with one picture more after its end
  // (picture_past_end_filter).
  blended_transition_clip,
};

struct PicturePacing {
  // As FFmpeg reads it: "30000/1001", "30".
  std::string rate;
  ExactFrameRate frame_rate;
  // Clones the last picture for as long as what follows asks for more: a decoder ends a
  // stream whose frames carry no duration (a browser's WebM) a guessed tick after its last
  // frame, though the recording shows that frame to its end, and an `fps` given that end
  // drops the frame, its slot not begun before it. It goes before the `fps`, which thins the
  // clones; a trim after them, or the output's "-t", ends the picture.
  bool hold_last_picture = false;
  // The clock the paced pictures are stamped on ("1/15360", "AVTB"); none: the pacing's own,
  // one tick a picture. Never coarser than one picture.
  std::optional<std::string> clock = std::nullopt;
  // One clone of the last picture after the end a trim gave the paced pictures. FFmpeg 5.1's
  // `xfade` drops the first clip's last picture when it learns that clip has ended before the
  // second clip's picture to blend it with has come, and the second clip then runs a picture
  // late; with a picture more to come it never learns so early.
  bool one_picture_past_end = false;
  // The paced pictures are ended by a trim where the picture they pace ends: `fps` fills up
  // to where its input says the stream ends, and a held last picture never ends, nor does a
  // still's copy end where the picture does (it lasts a frame at the stated rate, 3 s at 1/3).
  bool ends_at_picture_end = false;
};

// The pace of an output made of `source`'s pictures at its nominal rate
// (nominal_frame_rate_text, with its errors), for `use`.
Result<PicturePacing> output_pacing(const MediaInfo& source, PacedFor use);

// Captions on a canvas of the caller's rate: every picture held, on the pacing's own clock.
PicturePacing canvas_pacing(std::uint32_t frames_per_second);

// The filters that pace a picture chain: ",fps=<rate>", after ",tpad=stop=-1:stop_mode=clone"
// where the last picture is held.
std::string picture_pacing_filters(const PicturePacing& pacing);
// A speed change's pictures: their times divided by `speed`, then paced at the output's
// rate by `pacing` (one made for PacedFor::speed_change).
std::string speed_video_filter(double speed, const PicturePacing& pacing);

// ",tpad=stop=1:stop_mode=clone": one copy of the last picture after it, so the stream ends
// a picture later. A cut whose last picture is a still held longer than a frame puts that
// still's copy a frame before the picture's end, which the copy then reaches.
std::string one_more_picture_filter();

// one_more_picture_filter() where the pacing asks for one picture past the end, else
// nothing: after the trim that ends the paced pictures.
std::string picture_past_end_filter(const PicturePacing& pacing);

// The same pace without the last picture held: B-roll windows, whose pictures are counted
// and cut by number, fill their last one by the rate alone.
PicturePacing without_hold(PicturePacing pacing);

// ",settb=<clock>" where the pacing gives one, else nothing: after the pacing, and after what
// the chain still does on the pacing's own clock of one tick a picture (a transition clip's
// trim at its cut's end rounds that end to the nearest picture there, which keeps a joined
// clip's picture nearest its sound).
std::string picture_clock_filter(const PicturePacing& pacing);

// "30000/1001" or "30" as an exact rate; none for anything else.
std::optional<ExactFrameRate> exact_frame_rate(std::string_view text);

// A clock whose tick no picture at any usual rate falls between (24, 25, 30, 50, 60 and their
// NTSC forms all land on whole ticks), and on which a picture's time read back as seconds
// never falls short of the six-decimal time that names it.
inline constexpr TimeBase kFinePictureClock{1, 90000};

// The clock `source`'s pictures keep their own times on: its stream's (`stream`), unless one of
// its ticks is longer than a picture at its nominal rate (an AVI slide talk ticks once a
// slide, 3/1), where two pictures would share a tick: then kFinePictureClock. A source whose
// rate does not parse keeps its stream's.
TimeBase kept_picture_clock(const TimeBase& stream, const MediaInfo& source);

// "settb=<clock>," to go first in a chain, when kept_picture_clock moves the stream onto
// another clock; else nothing.
std::string kept_picture_clock_prefix(const TimeBase& stream, const MediaInfo& source);

// "settb=<clock>," to go first in a chain that reads `stream` on `clock` (a finer one a render
// counts pictures on); nothing when they are the same.
std::string clock_prefix(const TimeBase& stream, const TimeBase& clock);

// How a range's pictures meet its source's frames (snap_to_frame_grid with one range): the
// range as cut and, when the picture on screen at its start began before it (a still a
// recorder held), where that still begins and the fence before it that a read must start at
// to keep it: halfway from the frame before, or the still's own start for the first frame. A
// range reaching past the last frame is carried on to `held_until` (reach_past_picture), that
// frame held on screen, also from a range's start past it. A range that keeps no frame keeps
// the defaults, whose trim finds none either.
struct RangePicture {
  std::optional<ClipRange> cut;
  std::optional<double> still_start_seconds;
  double still_fence_seconds = 0;
  // The last picture it keeps is held to the cut's end: the cut keeps the source's last frame
  // (a stream whose frames carry no duration ends, for its decoder, a guessed tick after it),
  // ends inside a still, or ends where the next picture begins after a still. Frames a
  // nominal frame apart fill the cut by themselves.
  bool held_to_end = false;
};
RangePicture range_picture_on_grid(const ClipRange& range, const FrameGrid& grid, double nominal_frame_seconds,
                                   std::optional<double> held_until = std::nullopt);

// The pace of one range's pictures (a transition's clip): the output's, its last picture held
// where the range's is.
PicturePacing range_pacing(const PicturePacing& output, const RangePicture& picture);

}  // namespace zuvo
