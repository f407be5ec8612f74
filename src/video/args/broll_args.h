// Arguments of `video_render_broll`: B-roll windows laid over an A-roll picture.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.h"
#include "video/args/time_range.h"

namespace zuvo {

// Describes a B-roll render request: two source videos, the windows where one picture replaces the
// other, and the output settings. Each record lists its members in fields(), which ties JSON keys
// to members and carries the description of each argument. The types only hold values; they check
// neither the order nor the overlap of the windows.
struct BrollPlacement {
  double start_seconds = 0;
  double end_seconds = 0;
  // There is no matching end: the window's length sets it. At unchanged speed, a window from 10 to
  // 14 with 3 here covers 3 to 7 in the source.
  double b_roll_start_seconds = 0;

  static constexpr std::string_view record_name = "BrollPlacement";
  // Also read from [start, end, b_roll_start].
  static constexpr bool sequence_form = true;
  // This order is also the array order: [10, 14, 3] means start, end, source start, so reordering
  // changes what stored arrays mean.
  static constexpr auto fields() {
    return std::tuple{
        field("start_seconds", &BrollPlacement::start_seconds, "Start time on the A-roll timeline in seconds."),
        field("end_seconds", &BrollPlacement::end_seconds, "End time on the A-roll timeline in seconds."),
        field("b_roll_start_seconds", &BrollPlacement::b_roll_start_seconds,
              "Start time in the B-roll source in seconds.")};
  }
};

struct RenderBrollArgs {
  std::string a_roll_path;
  std::string b_roll_path;
  std::vector<BrollPlacement> placements;
  // Absent: kDefaultFadeFrames; the operation checks the range.
  std::optional<U8> transition_frames;
  std::string output_name;
  // None means the value was not sent, which stays distinct from an explicit draft.
  std::optional<RenderQuality> quality;

  static constexpr std::string_view record_name = "RenderBrollArgs";
  static constexpr auto fields() {
    return std::tuple{
        field("a_roll_path", &RenderBrollArgs::a_roll_path,
              "Workspace-relative path to the A-roll video. Its audio and timeline are preserved."),
        field("b_roll_path", &RenderBrollArgs::b_roll_path,
              "Workspace-relative path to the B-roll video. Its audio is ignored."),
        field("placements", &RenderBrollArgs::placements,
              "Ordered, non-overlapping visual replacement windows on the A-roll timeline."),
        field("transition_frames", &RenderBrollArgs::transition_frames,
              "Fade duration in frames at the A-roll frame rate. Range: 2 to 30. Defaults to 8."),
        field("output_name", &RenderBrollArgs::output_name,
              "New MP4 filename written under .marlet/artifacts. Existing files are never overwritten."),
        field("quality", &RenderBrollArgs::quality, "Render quality: draft or standard. Defaults to draft.")};
  }
};

}  // namespace zuvo
