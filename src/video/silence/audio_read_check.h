// Whether a silence detection heard all the audio its input holds. FFmpeg exits 0 on a file
// cut short after its index and reports no silence in what it never read, so the detection
// compares how far it got with what the file declares: its container's duration, and,
// when the run fell short of that, each stream's own duration.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/child_process.h"

namespace zuvo {

struct DeclaredDurations {
  double container_seconds = 0;
  // The first audio stream's own duration, when the container states one.
  std::optional<double> audio_seconds;
  // Every stream's stated duration.
  std::vector<double> stream_seconds;
};

// Each stream's type and duration ("codec_type=audio|duration=2.000000").
platform::ChildCommand stream_durations_command(const std::filesystem::path& ffprobe, const std::filesystem::path& file);
// Fills the stream durations of `declared` from that command's answer; "N/A" is none.
void read_stream_durations(std::string_view answer, DeclaredDurations& declared);

// Within the renders' tolerance (half a second and a frame) the run read the whole file.
// A run that stopped short of the container is still whole when the audio stream itself
// is that short (a video whose sound ends first), but not when the audio stream declares
// more than was read (data missing), nor when no stream backs the container's duration (a
// forged length). The error states the loss as the renders do: "expected 4.022 seconds,
// found 2.06 seconds".
Status check_whole_audio_read(const DeclaredDurations& declared, double read_seconds, double frame_seconds);

// Whether `read_seconds` already reaches the container's duration, so no stream needs asking.
bool reaches_container(double container_seconds, double read_seconds, double frame_seconds);

}  // namespace zuvo
