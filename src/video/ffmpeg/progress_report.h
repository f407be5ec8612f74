// How much media one FFmpeg run got through, as its closing progress report states it.
// FFmpeg exits 0 on an input shorter than its container declares (a file cut short after
// its index, a forged duration) and simply stops early, so a run that writes no file of
// its own (a measurement to "-f null") shows the loss only here.
#pragma once

#include <string_view>

namespace zuvo {

// The "time=" of the last progress line on FFmpeg's standard error ("frame=  50 ...
// time=00:00:02.04 ..." with a picture, "size=N/A time=..." without), in seconds: the end of
// what was written, counted from the start of the output. 0 for "time=N/A" (nothing was
// written); not a number when no progress line came (a run that ended before its report).
double final_progress_seconds(std::string_view stderr_bytes);

// Whether a line of standard error (split at "\n" alone) holds a progress report: the lines
// final_progress_seconds reads.
bool holds_progress_report(std::string_view line);

}  // namespace zuvo
