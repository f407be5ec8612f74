#include "video/broll/broll_filter_graph.h"

#include "video/broll/broll_placements.h"
#include "video/ffmpeg/expression_tree.h"
#include "video/ffmpeg_numbers.h"
#include "video/keep_range/filter_graphs.h"

namespace zuvo {
namespace {

std::string numbered(std::string_view label, std::size_t index) {
  return "[" + std::string(label) + std::to_string(index) + "]";
}

// A window of `length` seconds fading in and out through its alpha, on the AVTB clock.
std::string alpha_fades(double length, double transition_seconds) {
  return "fade=t=in:st=0:d=" + ffmpeg_seconds(transition_seconds) + ":alpha=1,fade=t=out:st=" +
         ffmpeg_seconds(length - transition_seconds) + ":d=" + ffmpeg_seconds(transition_seconds) +
         ":alpha=1,settb=AVTB";
}

// One window: B-roll from B for L seconds, with alpha fades, placed at S on the A-roll clock.
std::string window_chain(const BrollPlacement& p, std::size_t index, FrameSize frame, double transition_seconds,
                         double frames_per_second) {
  const double length = p.end_seconds - p.start_seconds;
  const std::string size = frame_size_text(frame);
  return numbered("bs", index) + "trim=start=" + ffmpeg_seconds(p.b_roll_start_seconds) +
         ":duration=" + ffmpeg_seconds(length) + ",setpts=PTS-STARTPTS,fps=" + ffmpeg_seconds(frames_per_second) +
         ",scale=" + size + ":force_original_aspect_ratio=increase,crop=" + size +
         ",setsar=1,format=yuva420p," + alpha_fades(length, transition_seconds) + ",setpts=PTS+" +
         ffmpeg_seconds(p.start_seconds) + "/TB" + numbered("br", index);
}

std::string overlay(const BrollPlacement& p, std::size_t index, bool last) {
  const std::string next = last ? "[outv]" : numbered("base", index + 1);
  return numbered("base", index) + numbered("br", index) +
         "overlay=0:0:eof_action=pass:shortest=0:enable='between(t," + ffmpeg_seconds(p.start_seconds) + "," +
         ffmpeg_seconds(p.end_seconds) + ")'" + next;
}

std::string labels(std::string_view label, std::size_t count) {
  std::string out;
  for (std::size_t k = 0; k < count; ++k) out += numbered(label, k);
  return out;
}

// Running sums: where each window's pictures start in a stream of all of them, each window
// counting `extra` pictures more than it shows.
std::vector<std::uint64_t> firsts(const BrollReadPlan& reads, std::uint64_t extra) {
  std::vector<std::uint64_t> out;
  std::uint64_t position = 0;
  for (const auto& window : reads.windows) {
    out.push_back(position);
    position += window.pictures + extra;
  }
  return out;
}

// Window k's frames from its B-roll start for its length, from zero at the A-roll rate, its
// last picture repeated, and transparent pictures should it have none at all; one picture
// more than it shows, which ends its fade chain (`fade_chain`) when that takes no more.
std::string window_pictures_chain(const BrollPlacement& p, const BrollWindowRead& read, std::size_t k,
                                  const BrollGraphInputs& inputs, const std::string& rate) {
  const std::string size = std::to_string(inputs.frame.width) + "x" + std::to_string(inputs.frame.height);
  return numbered("r", k) + "trim=start_pts=" + std::to_string(read.first_pts) +
         ":end_pts=" + std::to_string(read.closing_pts) +
         ",trim=duration=" + ffmpeg_seconds(p.end_seconds - p.start_seconds) + ",setpts=PTS-STARTPTS,fps=" + rate +
         ",tpad=stop_mode=clone:stop=-1" + numbered("p", k) + ";color=c=black@0:s=" + size + ":r=" + rate +
         ",format=yuva420p" + numbered("e", k) + ";" + numbered("p", k) + numbered("e", k) +
         "concat=n=2:v=1:a=0,trim=end_frame=" + std::to_string(read.pictures + 1) + numbered("w", k);
}

// Window k's pictures faded in and out through alpha, on microsecond timestamps from zero.
std::string fade_chain(const BrollPlacement& p, const BrollWindowRead& read, std::size_t k,
                       double transition_seconds) {
  return numbered("f", k) + "trim=end_frame=" + std::to_string(read.pictures) + ",setpts=PTS-STARTPTS," +
         alpha_fades(p.end_seconds - p.start_seconds, transition_seconds) + numbered("v", k);
}

}  // namespace

Result<std::string> broll_concat_graph(const std::vector<BrollPlacement>& placements, const BrollReadPlan& reads,
                                       const BrollGraphInputs& inputs) {
  if (placements.empty()) return Error(std::string(kNoBrollPlacements), ErrorKind::invalid_input);
  const std::size_t n = placements.size();
  const auto& windows = reads.windows;
  const std::string rate = ffmpeg_seconds(inputs.frames_per_second);
  const std::string size = frame_size_text(inputs.frame);

  std::string graph = "[0:v]setpts=PTS-STARTPTS" + input_rotation_filter(inputs.a_roll_rotation_degrees) +
                      ",format=yuv420p,settb=AVTB[base]";

  // Frames of the list that no window reads go before they are scaled; each other frame
  // goes to its window's chain.
  const auto window_start = [&](std::size_t k) { return std::to_string(windows[k].first_pts); };
  const std::string read = expression_tree("pts", n, window_start, [&](std::size_t k) {
    return "between(pts," + window_start(k) + "," + std::to_string(windows[k].read_end_pts) + ")";
  });
  const std::string route =
      expression_tree("pts", n, window_start, [](std::size_t k) { return std::to_string(k + 1); });
  graph += ";[1:v]select='" + read + "'" + input_rotation_filter(inputs.b_roll_rotation_degrees) + ",scale=" + size +
           ":force_original_aspect_ratio=increase,crop=" + size + ",setsar=1,format=yuva420p,select='" + route +
           "':outputs=" + std::to_string(n) + labels("r", n);
  for (std::size_t k = 0; k < n; ++k) graph += ";" + window_pictures_chain(placements[k], windows[k], k, inputs, rate);

  // One stream of every window's pictures; the copy gives each picture to the fades alone.
  const auto padded = firsts(reads, 1);
  const std::string fade_route = expression_tree(
      "n", n, [&](std::size_t k) { return std::to_string(padded[k]); },
      [](std::size_t k) { return std::to_string(k + 1); });
  graph += ";" + labels("w", n) + "concat=n=" + std::to_string(n) + ":v=1:a=0,fps=" + rate + ",copy,select='" +
           fade_route + "':outputs=" + std::to_string(n) + labels("f", n);
  for (std::size_t k = 0; k < n; ++k) graph += ";" + fade_chain(placements[k], windows[k], k, inputs.transition_seconds);

  // Rejoined, each window's pictures move to its A-roll start: its first picture sets where
  // the window begins in the stream and which start it has.
  const auto shown = firsts(reads, 0);
  const std::string retime = expression_tree(
      "N", n, [&](std::size_t k) { return std::to_string(shown[k]); },
      [&](std::size_t k) {
        return "if(eq(N," + std::to_string(shown[k]) + "),st(0,PTS);st(1," +
               ffmpeg_seconds(placements[k].start_seconds) + "),0)";
      });
  graph += ";" + labels("v", n) + "concat=n=" + std::to_string(n) + ":v=1:a=0,setpts='" + retime +
           ";PTS-ld(0)+ld(1)/TB'[br]";

  const auto start = [&](std::size_t k) { return ffmpeg_seconds(placements[k].start_seconds); };
  const std::string enable = expression_tree("t", n, start, [&](std::size_t k) {
    return "between(t," + start(k) + "," + ffmpeg_seconds(placements[k].end_seconds) + ")";
  });
  graph += ";[base][br]overlay=0:0:eof_action=pass:shortest=0:enable='" + enable + "'[outv]";
  return graph;
}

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
