// How every render brings a source's pictures to its output's pace, decided once from the
// one reading of the source and what it holds, and used whole: the rate (exact, as the
// source states it), whether the last picture is held on and how many pictures there are,
// the clock the paced pictures are stamped on, and, for a range of the source, which picture
// it starts with. Captions, B-roll (its base and every window) and transitions (each clip)
// pace by it; a cut keeps its frames' own times on its clock, and holds a still at its end
// by it too (held_still_copy_seconds).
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
// WebM let a writer leave a frame's duration out, and a browser's recorder does: it writes a
// frame when the screen changes and none while it stays still, and every player shows the
// last frame until the file ends, whatever rate FFprobe states. FFmpeg's own writer does
// store durations, its guess from the average rate, and a stream's DURATION tag comes from
// the same guess; a browser's recording remuxed by it keeps the still all the same. So the
// rule goes by the container, not by whether its frames carry durations: in these the last
// picture is on screen to the container's end (held_picture_end). MP4, MOV and AVI store
// each frame's duration, and the last picture lasts as long as that says.
bool last_picture_shown_to_file_end(std::string_view format_name);
bool last_picture_shown_to_file_end(const MediaInfo& source);

// A longest still a recording without sound is taken to end on: a header can state any
// length, and without another stream nothing in the file says how long its last picture
// stays. The recording before it may run longer, and then bounds it instead: however
// much of the file a call lists, the same bound.
inline constexpr double kLongestSoundlessHoldSeconds = 10;
// How far a stated end may lie past the sound's and still be the file's end: an audio
// codec's last frame and a container's rounding of its length.
inline constexpr double kStatedEndSlackSeconds = 1.0 / 24;

// The last listed picture: where it starts, from the file's start, and where its own frame
// times end it (its duration, or as long as the frame before it).
struct LastPicture {
  double start_seconds = 0;
  double own_end_seconds = 0;
};

// Where a last picture shown to the file's end stops, given the end its container states:
// there, as long as that is no later than kStatedEndSlackSeconds past where the file really
// runs to: the picture's own end, or the sound's end when later (`sound_end_seconds`), or,
// without sound, kLongestSoundlessHoldSeconds or the recording before it past its start,
// whichever is longer. Past it, where the file runs to.
double held_picture_end(double stated_end_seconds, const LastPicture& last, std::optional<double> sound_end_seconds);

// What the media needs of its paced pictures, which decides whether the last one is held,
// where they end and their clock.
enum class PacedFor {
  // A whole source's picture, to an output as long as the source, with nothing joined to it
  // (cards are drawn over it): its last picture held to that end, also where the sound
  // outlasts it, and stamped back on the source's own clock, so an edge timed on one of its
  // pictures stays on it.
  whole_source_on_its_clock,
  // A whole source's picture, to an output as long as the source, in a graph that lays other
  // pictures over it, and those pictures: on the graph's microsecond clock; the last picture
  // held where its frames do not tell its end (last_picture_shown_to_file_end), and where
  // FFprobe states a clock as the rate.
  whole_source_in_graph,
  // A cut's picture retimed: on the pacing's own clock, ended where the cut's picture ends,
  // its last picture held to there: a stream's end may be dated at its last frame's start
  // (an AVI's), and `fps` would leave that frame's slot out, while a still's copy lasts a
  // frame at the stated rate (3 s at 1/3). The sound stretched beside it is padded to that end.
  retimed_cut,
  // One range joined end to end with another: its last picture held where the range's is,
  // or where its frames fill fewer pictures than its join counts (range_pacing), so it lasts
  // as long as its join asks whatever the source's frames do at the cut's end; on the
  // graph's microsecond clock that both ranges share for the join.
  joined_range,
  // One range blended into another (`xfade`): as a joined range, but left on the pacing's
  // own clock of one tick a picture, where the blend's start and length fall on whole
  // pictures whatever the rate, and with one picture more after its end
  // (picture_past_end_filter).
  blended_range,
};

// The pace of one clip of pictures, decided once: its rate, its clock, whether its last
// picture is held, and how many pictures it gives, which ends it.
struct PicturePacing {
  // As FFmpeg reads it: "30000/1001", "30".
  std::string rate;
  ExactFrameRate frame_rate;
  // Clones the last picture for as long as what follows asks for more: a decoder ends a
  // stream whose frames carry no duration (a browser's WebM) a guessed tick after its last
  // frame, though the recording shows that frame to its end, and an `fps` given that end
  // drops the frame, its slot not begun before it. It goes before the `fps`, which thins the
  // clones; `pictures` ends them.
  bool hold_last_picture = false;
  // The clock the paced pictures are stamped on ("1/15360", "AVTB"); none: the pacing's own,
  // one tick a picture. Never coarser than one picture.
  std::optional<std::string> clock = std::nullopt;
  // How many pictures the paced clip gives from its first: a trim on the pacing's own clock
  // ends it after them, a held last picture with it, so no hold runs past what was asked.
  // None: as many as its input brings (B-roll windows, counted and cut by number).
  std::optional<std::int64_t> pictures = std::nullopt;
  // One clone of the last picture after the end a trim gave the paced pictures. FFmpeg 5.1's
  // `xfade` drops the first clip's last picture when it learns that clip has ended before the
  // second clip's picture to blend it with has come, and the second clip then runs a picture
  // late; with a picture more to come it never learns so early.
  bool one_picture_past_end = false;

  // Where the paced pictures end, from the first one's start.
  std::optional<double> end_seconds() const;
};

// How many pictures at `rate` start before `seconds`: those an output's "-t" keeps.
std::int64_t pictures_starting_before(double seconds, ExactFrameRate rate);

// The pace of `span_seconds` of `source`'s pictures at its nominal rate
// (nominal_frame_rate_text, with its errors), for `use`: a whole source's span is the
// output's length, and it gives every picture starting before that end, as the output's
// "-t" keeps them, or, where that length was measured from what the file holds
// (bound_by_content), the nearest whole number of pictures; a retimed cut's is
// its picture's length after the speed, and a range's its length, each to the nearest
// picture (a range's join then counts its pictures exactly: range_pacing).
Result<PicturePacing> output_pacing(const MediaInfo& source, PacedFor use, double span_seconds);

// Captions on a canvas of the caller's rate, to an output of `span_seconds`: every picture
// held, on the pacing's own clock.
PicturePacing canvas_pacing(std::uint32_t frames_per_second, double span_seconds);

// The filters that pace a picture chain: ",fps=<rate>", after ",tpad=stop=-1:stop_mode=clone"
// where the last picture is held, and ",trim=end=<end>" where it gives a number of pictures.
std::string picture_pacing_filters(const PicturePacing& pacing);
// A speed change's pictures: their times divided by `speed`, then paced at the output's
// rate by `pacing` (one made for PacedFor::retimed_cut).
std::string speed_video_filter(double speed, const PicturePacing& pacing);

// A whole source's pace around a speed change applied after it (one paced for the retimed
// span): `held`, the source's pictures held and left for the retimed chain to end, since a
// picture stream ended before the speed change ends a picture early after it; `retimed`,
// that chain's pace, its pictures not held again and ended after the pace's pictures.
struct PacingAroundSpeed {
  PicturePacing held;
  PicturePacing retimed;
};
PacingAroundSpeed around_speed_change(const PicturePacing& pacing);

// ",tpad=stop=1:stop_mode=clone": one copy of the last picture after it, so the stream ends
// a picture later. A cut whose last picture is a still held longer than a frame puts that
// still's copy a frame before the picture's end, which the copy then reaches.
std::string one_more_picture_filter();

// one_more_picture_filter() where the pacing asks for one picture past the end, else
// nothing: after the trim that ends the paced pictures.
std::string picture_past_end_filter(const PicturePacing& pacing);

// The same pace, neither holding its last picture nor ended: B-roll windows, whose pictures
// are counted and cut by number, fill their last one by the rate alone.
PicturePacing without_hold(PicturePacing pacing);

// ",settb=<clock>" where the pacing gives one, else nothing: after the pacing, and after what
// the chain still does on the pacing's own clock of one tick a picture (a transition clip's
// trim at its cut's end rounds that end to the nearest picture there, which keeps a joined
// clip's picture nearest its sound).
std::string picture_clock_filter(const PicturePacing& pacing);

// "30000/1001" or "30" as an exact rate; none for anything else.
std::optional<ExactFrameRate> exact_frame_rate(std::string_view text);

// A clock fine enough that no two pictures at any usual rate share a tick. Pictures at 24,
// 25, 30, 50 and 60 and at 30000/1001 land on whole ticks, and their times read back as
// seconds are the six-decimal times that name them; at 24000/1001 and 60000/1001 a picture
// falls a quarter or half a tick (up to 5.6 microseconds) off one.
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

// The pace of one range's pictures (a transition's clip), ended after the `pictures` its join
// counts for it: the output's, its last picture held where the range's is, and where the
// frames the range keeps (`frames_seconds` from its first, as cut) fill fewer pictures than
// that, so no clip gives fewer pictures than its join waits for.
PicturePacing range_pacing(const PicturePacing& output, const RangePicture& picture, double frames_seconds,
                           std::int64_t pictures);

// Where a cut that keeps its frames' own times holds its last picture, a still, to the
// picture's end (`picture_end_seconds`, from the cut's first picture): its frames go out
// with their own times and the last is written a nominal frame long, so a still shown from
// `last_shown_seconds` for longer than a frame gets a copy a nominal frame before the end
// (one_more_picture_filter), which reaches it. None where the frames fill the cut.
std::optional<double> held_still_copy_seconds(double picture_end_seconds, double last_shown_seconds,
                                              double nominal_frame_seconds);

}  // namespace zuvo
