// How FFmpeg is asked for its log. Every FFmpeg command that logs above the error level asks
// here, so each message comes tagged with its level: the standard error reader takes the
// tags off again and tells the error lines, which a failure's message puts first, from the
// rest (platform/child_stderr.h). Commands at "-v error" print only errors and need neither.
#pragma once

#include <string>
#include <vector>

namespace zuvo {

enum class FfmpegLogLevel { info, debug };

// Appends "-loglevel" and "+level+info" or "+level+debug". "+level" tags each message; the
// "+" before it keeps FFmpeg's folding of repeated messages into "Last message repeated N
// times", which "level+debug" without it turns off.
void append_ffmpeg_log_level(std::vector<std::string>& args, FfmpegLogLevel level);

}  // namespace zuvo
