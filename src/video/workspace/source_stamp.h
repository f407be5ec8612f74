// The size-and-modification-time stamp that binds a clip plan to its source
// video. Stamps are stored and later compared as bytes, so their text is fixed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.h"

namespace zuvo {

// "<size>:SystemTime { tv_sec: <s>, tv_nsec: <ns> }" of the file at `path`
// (links followed). No context is added to the file system's error.
Result<std::string> compute_source_stamp(const std::filesystem::path& path);

// The stamp text of a size and a modification time as the system reports it. A
// time before 1970 given with a negative nanosecond part (seconds <= 0, nanoseconds
// -999999999..-1) is first carried into the seconds; nanoseconds then outside
// 0..999999999 are "invalid timestamp".
Result<std::string> format_source_stamp(std::uint64_t size_bytes, std::int64_t seconds, std::int64_t nanoseconds);

}  // namespace zuvo
