/*
 * Reads a video as gray pictures with their times, by running two tools over the file and joining
 * their results by position. FFprobe gives the size and one line per frame, FFmpeg gives all
 * pixels as one run of bytes, and the nth block of width x height bytes belongs to the nth frame
 * line. That holds only while both tools see the same frames, so a differing count throws.
 * mean_difference compares two of the pictures.
 */
#include "support/gray_frames.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/float_word.h"
#include "base/text.h"
#include "support/media_fixtures.h"
#include "video/ffmpeg/ffprobe_compact.h"

namespace zuvo::testing {
namespace {

// Absent, empty, "N/A" and unreadable values all give none, and each caller picks its own
// fallback.
std::optional<double> number_of(const CompactLine& line, std::string_view key) {
  const auto value = line[key];
  if (!value || value->empty() || *value == "N/A") return std::nullopt;
  const auto parsed = parse_float_word(*value);
  return parsed.ok() ? std::optional(*parsed) : std::nullopt;
}

}  // namespace

GrayFrames read_gray_frames(const std::filesystem::path& file) {
  // One probe for the size, the file's start and every frame's time: FFprobe lists the frames
  // before the stream and format lines, so the times are taken from the start once all is read.
  const std::string probed = tool_output(
      "ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                  "format=start_time:stream=width,height:frame=best_effort_timestamp_time,pkt_duration_time", "-of",
                  "compact=p=1:nk=0", file.string()});
  GrayFrames out;
  double file_start = 0;
  std::vector<CompactLine> frame_lines;
  for (const auto line : split_lines(probed)) {
    if (line.empty()) continue;
    CompactLine parsed = parse_compact_line(line);
    if (parsed.section == "frame") {
      frame_lines.push_back(std::move(parsed));
    } else if (parsed.section == "stream") {
      out.width = static_cast<int>(number_of(parsed, "width").value_or(0));
      out.height = static_cast<int>(number_of(parsed, "height").value_or(0));
    } else if (parsed.section == "format") {
      file_start = number_of(parsed, "start_time").value_or(0);
    }
  }
  // A missing or unreadable size has become 0 above, and blocks of 0 bytes could not be told
  // apart.
  if (out.width <= 0 || out.height <= 0) throw std::runtime_error("no picture size for " + file.string());

  // The options keep the two readings in step: -noautorotate leaves the picture in the stored
  // width and height that FFprobe reports, passthrough neither drops nor repeats frames, and gray
  // is one byte per pixel.
  const std::string pixels =
      tool_output("ffmpeg", {"-hide_banner", "-nostdin", "-v", "error", "-noautorotate", "-i", file.string(), "-map",
                           "0:v:0", "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
  const std::size_t frame_bytes = static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height);
  for (const CompactLine& parsed : frame_lines) {
    GrayFrame frame;
    // A frame without a time gets NaN, which stays NaN through the subtraction instead of passing
    // for a real time. A stamp of 1.5 in a file that starts at 1.4 gives 0.1.
    frame.start_seconds = number_of(parsed, "best_effort_timestamp_time").value_or(NAN) - file_start;
    frame.duration_seconds = number_of(parsed, "pkt_duration_time");
    // At 640x360 a block is 230400 bytes, so the third frame starts at byte 460800.
    const std::size_t at = out.frames.size() * frame_bytes;
    if (at + frame_bytes > pixels.size()) throw std::runtime_error("frame count differs between readers");
    frame.pixels.assign(pixels.begin() + static_cast<std::ptrdiff_t>(at),
                        pixels.begin() + static_cast<std::ptrdiff_t>(at + frame_bytes));
    out.frames.push_back(std::move(frame));
  }
  // The loop catches too few pixels; this catches bytes left over when FFmpeg decoded more frames
  // than FFprobe listed.
  if (pixels.size() != out.frames.size() * frame_bytes) throw std::runtime_error("frame count differs between readers");
  return out;
}

double mean_difference(const GrayFrame& a, const GrayFrame& b) {
  if (a.pixels.size() != b.pixels.size()) throw std::invalid_argument("pictures of different sizes");
  double total = 0;
  // The subtraction is done in int, so 10 against 250 counts as 240 and does not wrap.
  for (std::size_t i = 0; i < a.pixels.size(); ++i) total += std::abs(static_cast<int>(a.pixels[i]) - b.pixels[i]);
  return a.pixels.empty() ? 0 : total / static_cast<double>(a.pixels.size());
}

}  // namespace zuvo::testing
