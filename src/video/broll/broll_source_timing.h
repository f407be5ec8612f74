// How the B-roll's timestamps run, which the render needs to find each window's first frame
// where FFmpeg's own trim finds it: FFprobe's time base of the first video stream, and where
// the file and that stream start. For a container whose seeks land on any timestamp rather
// than a keyframe (MPEG program and transport streams, found by a search over the file's
// timestamps), also where its pictures' keyframes lie, so a window's read can start at one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/async.h"
#include "base/result.h"
#include "platform/child_process.h"
#include "video/media/time_base.h"

namespace zuvo {

struct EngineContext;

// A keyframe of the first video stream, in microseconds on the file's clock.
struct BrollKeyframe {
  // When it is shown: its presentation time, or, when the container leaves that out, its
  // decoding time plus the longest delay between the two in the stream.
  std::int64_t shown_us = 0;
  // Its decoding time, which a seek into such a container searches for.
  std::int64_t decoded_us = 0;
};

struct BrollSourceTiming {
  // The clock of the first video stream's timestamps.
  TimeBase time_base;
  // The file's start, which FFmpeg takes from every timestamp it reads, in microseconds.
  std::int64_t file_start_us = 0;
  // Where the first video stream starts, in microseconds; never before the file's start.
  std::int64_t video_start_us = 0;
  // What FFmpeg takes from every timestamp of a whole read of the file that uses its video
  // alone: the file's start, or, for a container it reads as streams whose timestamps may
  // break (MPEG program and transport streams), the start of the streams it uses, the
  // video's. A window's B-roll start counts from here.
  std::int64_t read_start_us = 0;
  // Listed only for a container whose seeks need them (`seeks_land_on_keyframes`), in order.
  bool keyframes_listed = false;
  std::vector<BrollKeyframe> keyframes;
  // How far past a read's end its decoder may still hand out pictures it held back to put
  // them in order: none for a stream without reordered frames; for one with them, up to the
  // file's whole length, since a slide talk or a screen recording holds its pictures seconds
  // apart and a frame held back may be shown that far after the read's end.
  std::int64_t reorder_room_us = 0;
};

// MP4 and QuickTime, Matroska and WebM, AVI: their seeks go to an indexed keyframe (or, without
// an index, read on to one). Named by FFprobe's format_name.
bool seeks_land_on_keyframes(std::string_view format_name);

// Where a read that must show `from_us` (on the file's clock) seeks to: that time itself when
// the container's seeks land on keyframes; else the decoding time of the last keyframe shown
// at or before it, or before the file's start when there is none.
std::int64_t broll_seek_point(const BrollSourceTiming& timing, std::int64_t from_us);

// With `list_keyframes`, every packet of the first video stream as well.
platform::ChildCommand broll_timing_command(const std::filesystem::path& ffprobe, const std::filesystem::path& file,
                                            bool list_keyframes);

// FFprobe's compact answer: a "stream" line with time_base, start_time and has_b_frames, a
// "format" line with format_name, start_time and duration, and "packet" lines with pts_time,
// dts_time and flags when listed. A start FFprobe leaves out ("N/A") is the file's, or zero.
Result<BrollSourceTiming> parse_broll_timing(std::string_view answer);

// Measured as an inspect run; `display_name` names the file in a failure.
Task<Result<BrollSourceTiming>> probe_broll_timing(const EngineContext& context, std::string display_name,
                                                   std::filesystem::path file, bool list_keyframes);

// Where FFmpeg reads a concat list of the B-roll as starting: FFprobe's start time of the list
// itself, which its earliest stream's first packet sets (an AAC track's priming lies before
// its file's start); FFmpeg moves every timestamp of the list back by it.
platform::ChildCommand list_start_command(const std::filesystem::path& ffprobe, const std::filesystem::path& list);

// FFprobe's compact "format|start_time=-0.021333", in microseconds; 0 where it states none.
Result<std::int64_t> parse_list_start(std::string_view answer);

// Measured as an inspect run.
Task<Result<std::int64_t>> probe_list_start(const EngineContext& context, std::filesystem::path list);

}  // namespace zuvo
