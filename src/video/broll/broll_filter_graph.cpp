#include "video/broll/broll_filter_graph.h"

#include "video/broll/broll_placements.h"
#include "video/ffmpeg_numbers.h"
#include "video/keep_range/filter_graphs.h"

namespace zuvo {
namespace {

std::string numbered(std::string_view label, std::size_t index) {
  return "[" + std::string(label) + std::to_string(index) + "]";
}

// One window: B-roll from B for L seconds, with alpha fades, placed at S on the A-roll clock.
std::string window_chain(const BrollPlacement& p, std::size_t index, FrameSize frame, double transition_seconds,
                         double frames_per_second) {
  const double length = p.end_seconds - p.start_seconds;
  const std::string size = frame_size_text(frame);
  return numbered("bs", index) + "trim=start=" + ffmpeg_seconds(p.b_roll_start_seconds) +
         ":duration=" + ffmpeg_seconds(length) + ",setpts=PTS-STARTPTS,fps=" + ffmpeg_seconds(frames_per_second) +
         ",scale=" + size + ":force_original_aspect_ratio=increase,crop=" + size +
         ",setsar=1,format=yuva420p,fade=t=in:st=0:d=" + ffmpeg_seconds(transition_seconds) +
         ":alpha=1,fade=t=out:st=" + ffmpeg_seconds(length - transition_seconds) +
         ":d=" + ffmpeg_seconds(transition_seconds) + ":alpha=1,settb=AVTB,setpts=PTS+" +
         ffmpeg_seconds(p.start_seconds) + "/TB" + numbered("br", index);
}

std::string overlay(const BrollPlacement& p, std::size_t index, bool last) {
  const std::string next = last ? "[outv]" : numbered("base", index + 1);
  return numbered("base", index) + numbered("br", index) +
         "overlay=0:0:eof_action=pass:shortest=0:enable='between(t," + ffmpeg_seconds(p.start_seconds) + "," +
         ffmpeg_seconds(p.end_seconds) + ")'" + next;
}

}  // namespace

Result<std::string> broll_filter_graph(const std::vector<BrollPlacement>& placements, FrameSize frame,
                                       std::int16_t a_roll_rotation_degrees, std::int16_t b_roll_rotation_degrees,
                                       double transition_seconds, double frames_per_second) {
  if (placements.empty()) return Error(std::string(kNoBrollPlacements), ErrorKind::invalid_input);
  std::string graph = "[0:v]setpts=PTS-STARTPTS" + input_rotation_filter(a_roll_rotation_degrees) +
                      ",format=yuv420p,settb=AVTB[base0]";
  graph += ";[1:v]null" + input_rotation_filter(b_roll_rotation_degrees);
  if (placements.size() == 1) {
    graph += "[bs0]";
  } else {
    graph += ",split=" + std::to_string(placements.size());
    for (std::size_t k = 0; k < placements.size(); ++k) graph += numbered("bs", k);
  }
  for (std::size_t k = 0; k < placements.size(); ++k) {
    graph += ";" + window_chain(placements[k], k, frame, transition_seconds, frames_per_second);
    graph += ";" + overlay(placements[k], k, k + 1 == placements.size());
  }
  return graph;
}

}  // namespace zuvo
