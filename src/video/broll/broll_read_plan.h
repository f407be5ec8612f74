// Where each B-roll window is read. One FFmpeg input visits the windows' stretches of the
// B-roll in A-roll order through a concat list, so one decoder runs and it decodes only
// what the windows show: an entry seeks to each window and reads it with a tail, and before
// each window and after the last an entry reads the file's first pictures, one of which
// tells the window before it that it has ended (a window at the B-roll's end has no later
// frame of its own). The entries lie on one timeline far enough apart that a frame's
// timestamp says which window it belongs to, and nothing decoded before a window's seek
// point reaches the window before it. The plan holds only where things are read: what the
// graph keeps of them is the graph's (broll_filter_graph.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "video/args/broll_args.h"
#include "video/broll/broll_source_timing.h"
#include "video/broll/broll_stills.h"
#include "video/media/picture_pacing.h"
#include "video/media/time_base.h"

namespace zuvo {

// A decimal text in microseconds: "-1.25" is -1250000. None for anything else or for more
// than six decimals.
std::optional<std::int64_t> decimal_micros(std::string_view text);

// Microseconds of a time as a graph writes it, with six decimals.
std::int64_t graph_micros(double seconds);

// a·b/c rounded as FFmpeg rescales timestamps: to the nearest, halves away from zero.
std::int64_t rescale_nearest(std::int64_t a, std::int64_t b, std::int64_t c);

struct ConcatListEntry {
  // None: read from the file's start.
  std::optional<std::int64_t> inpoint_us;
  std::int64_t outpoint_us = 0;
  // Where the next entry starts on the list's timeline, counted from this one's start.
  std::int64_t duration_us = 0;
};

struct BrollWindowRead {
  // On the list's timeline, in ticks of the plan's clock: the window's frames are those from
  // `first_pts` on, as a trim of the whole B-roll at its start would keep them;
  // every frame of its entry comes before `closing_pts`, the first pictures after it
  // from there; frames from `read_end_pts` to the next window's are decoded for nothing.
  std::int64_t first_pts = 0;
  std::int64_t closing_pts = 0;
  std::int64_t read_end_pts = 0;
  // When the window starts inside a still: its frames are those from here on, the still
  // first, shown from the window's start; its later frames count from `first_pts`, its B-roll
  // start, and end a window's length after it.
  std::optional<std::int64_t> still_fence_pts;
  // Pictures the window lays over the A-roll.
  std::uint64_t pictures = 0;
};

struct BrollReadPlan {
  std::vector<ConcatListEntry> entries;
  std::vector<BrollWindowRead> windows;
  // The first pictures before the first window lie up to here on the list's timeline.
  std::int64_t lead_read_end_pts = 0;
  // The B-roll's own time base, which the list keeps.
  TimeBase b_roll_clock;
  // Each of its ticks divided into this many where a picture at the output's rate would span
  // fewer than four (an AVI slide talk's 3 s ticks), so that a window's B-roll start falls
  // between the frames it lies between and each picture's number reads back as itself.
  std::int64_t refine = 1;

  // The clock the plan's times are in: b_roll_clock, refined.
  TimeBase clock() const;
};

// Placements are checked already (ordered, inside both timelines, at least one). `stills`
// holds one entry per placement, or none at all when no window starts inside a still; a
// window's read then starts at its still, so the still is among the frames it decodes.
BrollReadPlan plan_broll_reads(const std::vector<BrollPlacement>& placements, const BrollSourceTiming& timing,
                               ExactFrameRate rate, const std::vector<std::optional<BrollStill>>& stills = {});

// FFmpeg reads the list as starting where its earliest stream's first packet lies (an AAC
// track's priming, written before its start, lies there) and moves every timestamp back by
// that: the plan's times are moved with them. `list_start_us` as FFprobe states the list's.
void move_by_list_start(BrollReadPlan& plan, const BrollSourceTiming& timing, std::int64_t list_start_us);

// Pictures of window `index` at the A-roll rate: from its start to its end, the one on its
// end included, less any that would not come before the next window's first.
std::uint64_t window_pictures(const std::vector<BrollPlacement>& placements, std::size_t index,
                              ExactFrameRate rate);

// The list that reads `file_name`, a plain name beside the list, as planned.
std::string broll_concat_list(const BrollReadPlan& plan, std::string_view file_name);

}  // namespace zuvo
