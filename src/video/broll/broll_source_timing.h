// How the B-roll's timestamps run, which the render needs to find each window's first frame
// where FFmpeg's own trim finds it: FFprobe's time base of the first video stream, and where
// the file and that stream start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/async.h"
#include "base/result.h"
#include "platform/child_process.h"

namespace zuvo {

struct EngineContext;

struct BrollSourceTiming {
  // One tick of the first video stream's timestamps is num/den seconds.
  std::int64_t time_base_num = 1;
  std::int64_t time_base_den = 1;
  // The file's start, which FFmpeg takes from every timestamp it reads, in microseconds.
  std::int64_t file_start_us = 0;
  // Where the first video stream starts, in microseconds; never before the file's start.
  std::int64_t video_start_us = 0;
};

platform::ChildCommand broll_timing_command(const std::filesystem::path& ffprobe, const std::filesystem::path& file);

// FFprobe's compact answer: a "stream" line with time_base and start_time, a "format" line
// with start_time. A start FFprobe leaves out ("N/A") is the file's, or zero.
Result<BrollSourceTiming> parse_broll_timing(std::string_view answer);

// Measured as an inspect run; `display_name` names the file in a failure.
Task<Result<BrollSourceTiming>> probe_broll_timing(const EngineContext& context, std::string display_name,
                                                   std::filesystem::path file);

}  // namespace zuvo
