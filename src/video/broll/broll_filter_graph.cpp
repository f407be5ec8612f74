#include "video/broll/broll_filter_graph.h"

#include <functional>

#include "video/broll/broll_placements.h"
#include "video/ffmpeg/expression_tree.h"
#include "video/ffmpeg/ffmpeg_numbers.h"
#include "video/ffmpeg/rotation_filter.h"
#include "video/media/pixel_shape.h"

namespace zuvo {
namespace {

constexpr std::int64_t kGraphMicrosPerSecond = 1'000'000;

std::string integer_text(std::int64_t value) { return std::to_string(value); }

// Where the windows lie on the count of pictures: window k's pictures from `first` on; before
// each window and after the last, one picture for the file's first pictures between them.
struct WindowSlots {
  std::int64_t first = 0;
  std::int64_t pictures = 0;
  // Its first picture's place among the pictures the windows show.
  std::int64_t shown = 0;
};

struct SlotLayout {
  std::vector<WindowSlots> windows;
  // gaps[s] lies before window s; the last one after the last window.
  std::vector<std::int64_t> gaps;
};

SlotLayout lay_out(const BrollReadPlan& reads) {
  SlotLayout layout;
  std::int64_t slot = 0;
  std::int64_t shown = 0;
  for (const auto& window : reads.windows) {
    layout.gaps.push_back(slot);
    const auto pictures = static_cast<std::int64_t>(window.pictures);
    layout.windows.push_back({slot + 1, pictures, shown});
    slot += 1 + pictures;
    shown += pictures;
  }
  layout.gaps.push_back(slot);
  return layout;
}

// The numbers behind picture numbering: the frames' ticks (the plan's clock) and the output's
// rate as FFmpeg reads its text.
struct PictureClock {
  TimeBase tick;
  ExactFrameRate rate;

  // A span of ticks is (ticks * per_tick_num) / per_tick_den pictures.
  std::int64_t per_tick_num() const { return tick.num * rate.num; }
  std::int64_t per_tick_den() const { return tick.den * rate.den; }
};

// --- Each window's first picture and its anchoring -------------------------------------
// A window's frames are those of its stretch from its B-roll start on (`first_pts`, as a trim
// of the whole B-roll at that start keeps them), for its length counted from the first of
// them; that first frame is the window's picture 0, and each later frame the picture its
// distance from it rounds to at the A-roll rate, as FFmpeg's fps rounds. Both rules keep their
// state in the expression's registers: 0 the segment whose first frame has passed, 1 that
// frame's timestamp. A window that starts inside a still (`still_fence_pts`) begins with that
// still instead, shown from its start, and counts its later frames from its B-roll start.

// The frames the window keeps (`pts` on the list's timeline, in the B-roll's ticks).
std::string window_frame_rule(std::int64_t id, std::int64_t length_ticks) {
  return "if(eq(ld(0)," + integer_text(id) + "),lt(pts-ld(1)," + integer_text(length_ticks) + "),st(1,pts)*0+st(0," + integer_text(id) +
         "))";
}

// Registers 2 and 3: the window's picture 0 on the count and how many pictures it shows; register
// 1: its first frame's timestamp, from which its frames count.
std::string window_anchor_rule(std::int64_t id, const WindowSlots& slots) {
  return "st(2," + integer_text(slots.first) + ")+st(3," + integer_text(slots.pictures) + ")+if(eq(ld(0)," + integer_text(id) +
         "),0,st(0," + integer_text(id) + ")+st(1,PTS))";
}

// A window that starts inside a still keeps the still, its first frame, and the frames before
// `end_pts`, its B-roll start plus its length.
std::string still_window_frame_rule(std::int64_t id, std::int64_t end_pts) {
  return "if(eq(ld(0)," + integer_text(id) + "),lt(pts," + integer_text(end_pts) + "),st(0," + integer_text(id) + "))";
}

// The still is its picture 0; its later frames count from `start_pts`, its B-roll start.
std::string still_window_anchor_rule(std::int64_t id, const WindowSlots& slots, std::int64_t start_pts) {
  return "st(2," + integer_text(slots.first) + ")+st(3," + integer_text(slots.pictures) + ")+if(eq(ld(0)," + integer_text(id) +
         "),st(1," + integer_text(start_pts) + "),st(0," + integer_text(id) + ")+st(1,PTS))";
}

// The picture of a frame `ld(1)` ticks after its window's first: the distance in pictures,
// rounded to the nearest with halves up in whole numbers (the quotient corrected by its
// remainder), past the window's pictures to the gap after it; then written as ticks.
std::string picture_number(const PictureClock& clock) {
  const std::string num = integer_text(clock.per_tick_num());
  const std::string den = integer_text(clock.per_tick_den());
  const std::string ticks = integer_text(clock.per_tick_den()) + "/" + integer_text(clock.per_tick_num());
  return "st(4,(PTS-ld(1))*" + num + ");st(5,floor(ld(4)/" + den + "));st(6,ld(4)-ld(5)*" + den +
         ");st(5,ld(5)-lt(ld(6),0)+gte(ld(6)," + den + "));st(6,ld(4)-ld(5)*" + den + ");(ld(2)+min(ld(5)+gte(2*ld(6)," +
         den + "),ld(3)))*" + ticks;
}
// ----------------------------------------------------------------------------------------

// One of the file's first pictures between two windows: the first frame of its stretch, up to
// `end_pts`, put on the gap's picture.
std::string gap_frame_rule(std::int64_t id, std::int64_t end_pts) {
  return "if(lte(pts," + integer_text(end_pts) + "),if(eq(ld(0)," + integer_text(id) + "),0,st(0," + integer_text(id) + ")),0)";
}
std::string gap_anchor_rule(std::int64_t gap) { return "st(2," + integer_text(gap) + ")+st(3,0)+st(1,PTS)"; }

std::int64_t window_id(std::size_t k) { return static_cast<std::int64_t>(2 * k + 2); }
std::int64_t gap_id(std::size_t s) { return static_cast<std::int64_t>(2 * s + 1); }

// The list's timeline in segments: gap 0, window 0, gap 1, ... window n-1, gap n.
std::string by_segment(std::string_view value, const BrollReadPlan& reads,
                       const std::function<std::string(std::size_t)>& gap,
                       const std::function<std::string(std::size_t)>& window) {
  const auto& windows = reads.windows;
  return expression_tree(
      value, 2 * windows.size() + 1,
      [&](std::size_t i) {
        const auto& read = windows[(i - 1) / 2];
        return integer_text(i % 2 == 1 ? read.still_fence_pts.value_or(read.first_pts) : read.closing_pts);
      },
      [&](std::size_t i) { return i % 2 == 0 ? gap(i / 2) : window(i / 2); });
}

std::int64_t length_ticks(const BrollPlacement& p, const BrollReadPlan& reads) {
  return rescale_nearest(graph_micros(p.end_seconds - p.start_seconds), reads.clock().den,
                         reads.clock().num * kGraphMicrosPerSecond);
}

// The time of picture `slot` (or of a point between two) on the count, in seconds.
std::string slot_seconds(double slot, ExactFrameRate rate) {
  return ffmpeg_seconds(slot * static_cast<double>(rate.den) / static_cast<double>(rate.num));
}

// The A-roll, upright and paced: the base the windows are laid over.
std::string base_chain(const BrollGraphInputs& inputs) {
  return "[0:v]setpts=PTS-STARTPTS" + input_rotation_filter(inputs.a_roll_rotation_degrees) +
         picture_pacing_filters(inputs.pacing) + ",format=yuv420p" + picture_clock_filter(inputs.pacing) + "[base]";
}

// The B-roll's frames that each window shows and the gaps' first pictures, kept and numbered
// on the count of pictures, upright.
std::string numbered_frames(const std::vector<BrollPlacement>& placements, const BrollReadPlan& reads,
                            const SlotLayout& layout, const BrollGraphInputs& inputs) {
  const PictureClock clock{reads.clock(), inputs.pacing.frame_rate};
  const std::string keep = by_segment(
      "pts", reads,
      [&](std::size_t s) {
        return gap_frame_rule(gap_id(s), s == 0 ? reads.lead_read_end_pts : reads.windows[s - 1].read_end_pts);
      },
      [&](std::size_t k) {
        const auto& read = reads.windows[k];
        const std::int64_t length = length_ticks(placements[k], reads);
        if (read.still_fence_pts) return still_window_frame_rule(window_id(k), read.first_pts + length);
        return window_frame_rule(window_id(k), length);
      });
  const std::string number = by_segment(
      "PTS", reads, [&](std::size_t s) { return gap_anchor_rule(layout.gaps[s]); },
      [&](std::size_t k) {
        const auto& read = reads.windows[k];
        if (read.still_fence_pts) return still_window_anchor_rule(window_id(k), layout.windows[k], read.first_pts);
        return window_anchor_rule(window_id(k), layout.windows[k]);
      });
  // The frames go on the plan's clock before they are told apart.
  return ";[1:v]" + clock_prefix(reads.b_roll_clock, reads.clock()) + "select='" + keep + "'" +
         input_rotation_filter(inputs.b_roll_rotation_degrees) + ",setpts='" + number + ";" + picture_number(clock) +
         "'";
}

// Each numbered frame covering the output in its pixels, the gaps' pictures transparent; then
// every picture at the output's rate, and those the windows show, each window's from zero.
std::string shown_pictures(const SlotLayout& layout, const BrollGraphInputs& inputs) {
  const ExactFrameRate rate = inputs.pacing.frame_rate;
  const std::string size = frame_size_text(inputs.frame);
  std::string chain = pixel_shape_filter(inputs.b_roll, inputs.a_roll_pixels) + ",scale=" + size +
                      ":force_original_aspect_ratio=increase,crop=" + size +
                      ",setsar=" + pixel_ratio_text(inputs.a_roll_pixels) + ",format=yuva420p";
  const std::string gap_picture = expression_tree(
      "t", layout.gaps.size(), [&](std::size_t s) { return slot_seconds(layout.gaps[s] - 0.5, rate); },
      [&](std::size_t s) { return "lt(t," + slot_seconds(layout.gaps[s] + 0.5, rate) + ")"; });
  chain += ",lutyuv=a=0:enable='" + gap_picture + "'";
  const std::size_t n = layout.windows.size();
  const auto first = [&](std::size_t k) { return integer_text(layout.windows[k].first); };
  chain += picture_pacing_filters(without_hold(inputs.pacing)) + ",select='" +
           expression_tree("pts", n, first, [&](std::size_t k) {
             const auto& w = layout.windows[k];
             return "gte(pts," + integer_text(w.first) + ")*lt(pts," + integer_text(w.first + w.pictures) + ")";
           }) +
           "'";
  chain += ",setpts='" + expression_tree("PTS", n, first, [&](std::size_t k) { return "PTS-" + first(k); }) + "'";
  return chain;
}

// Window `k`'s A-roll start, as the graph writes it.
std::string start_text(const std::vector<BrollPlacement>& placements, std::size_t k) {
  return ffmpeg_seconds(placements[k].start_seconds);
}

// Each window's fades touch its own pictures alone; then its pictures move to its A-roll start.
std::string faded_into_place(const std::vector<BrollPlacement>& placements, const SlotLayout& layout,
                             const BrollGraphInputs& inputs) {
  const std::string fade = ffmpeg_seconds(inputs.transition_seconds);
  std::string chain;
  for (std::size_t k = 0; k < placements.size(); ++k) {
    const auto& w = layout.windows[k];
    const std::string mine =
        ":alpha=1:enable='between(n," + integer_text(w.shown) + "," + integer_text(w.shown + w.pictures - 1) + ")'";
    const double length = placements[k].end_seconds - placements[k].start_seconds;
    chain += ",fade=t=in:st=0:d=" + fade + mine + ",fade=t=out:st=" +
             ffmpeg_seconds(length - inputs.transition_seconds) + ":d=" + fade + mine;
  }
  const auto start = [&](std::size_t k) { return start_text(placements, k); };
  return chain + picture_clock_filter(inputs.pacing) + ",setpts='" +
         expression_tree(
             "N", placements.size(), [&](std::size_t k) { return integer_text(layout.windows[k].shown); },
             [&](std::size_t k) { return "PTS+" + start(k) + "/TB"; }) +
         "'[br]";
}

// The one overlay, each window on between its A-roll start and end.
std::string overlay(const std::vector<BrollPlacement>& placements) {
  const auto start = [&](std::size_t k) { return start_text(placements, k); };
  const std::string enable = expression_tree("t", placements.size(), start, [&](std::size_t k) {
    return "between(t," + start(k) + "," + ffmpeg_seconds(placements[k].end_seconds) + ")";
  });
  return ";[base][br]overlay=0:0:eof_action=pass:shortest=0:enable='" + enable + "'[outv]";
}

}  // namespace

Result<std::string> broll_filter_graph(const std::vector<BrollPlacement>& placements, const BrollReadPlan& reads,
                                       const BrollGraphInputs& inputs) {
  if (placements.empty()) return Error(std::string(kNoBrollPlacements), ErrorKind::invalid_input);
  const SlotLayout layout = lay_out(reads);
  return base_chain(inputs) + numbered_frames(placements, reads, layout, inputs) + shown_pictures(layout, inputs) +
         faded_into_place(placements, layout, inputs) + overlay(placements);
}

}  // namespace zuvo
