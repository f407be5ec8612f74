/*
 * Compares how far a detection run got with the lengths its file declares. One tolerance test,
 * within, serves every comparison here. The order is meant to be cheap first: reaches_container
 * needs only the container's length, and only after it says no are FFprobe's lines read into
 * DeclaredDurations for check_whole_audio_read to judge.
 */
#include "video/silence/audio_read_check.h"

#include <algorithm>
#include <cmath>

#include "base/float_word.h"
#include "base/text.h"
#include "video/ffmpeg/ffprobe_compact.h"
#include "video/render_tail/output_checks.h"

namespace zuvo {
namespace {

// Reading past the declared length passes outright; only a shortfall is put to the tolerance.
bool within(double declared_seconds, double read_seconds, double frame_seconds) {
  const ExpectedOutput expected{declared_seconds, 1, frame_seconds, false, std::nullopt};
  return read_seconds >= declared_seconds || duration_within_tolerance(expected, read_seconds);
}

}  // namespace

platform::ChildCommand stream_durations_command(const std::filesystem::path& ffprobe,
                                                const std::filesystem::path& file) {
  platform::ChildCommand command;
  command.program = ffprobe;
  command.args = {"-v", "error", "-show_entries", "stream=codec_type,duration", "-of", "compact=p=0:nk=0",
                  file.string()};
  return command;
}

void read_stream_durations(std::string_view answer, DeclaredDurations& declared) {
  for (const auto text : split_lines(answer)) {
    const CompactLine line = parse_compact_line(text);
    const auto duration = line["duration"];
    if (!duration) continue;
    const auto seconds = parse_float_word(*duration);
    // An infinite or NaN length would upset the later comparisons, so it counts as not stated.
    if (!seconds.ok() || !std::isfinite(*seconds)) continue;
    declared.stream_seconds.push_back(*seconds);
    // The first audio stream with a usable duration wins; one without is passed over.
    if (line["codec_type"] == "audio" && !declared.audio_seconds) declared.audio_seconds = *seconds;
  }
}

bool reaches_container(double container_seconds, double read_seconds, double frame_seconds) {
  return within(container_seconds, read_seconds, frame_seconds);
}

Status check_whole_audio_read(const DeclaredDurations& declared, double read_seconds, double frame_seconds) {
  if (within(declared.container_seconds, read_seconds, frame_seconds)) return {};
  if (!declared.audio_seconds) return Error(expected_found_text(declared.container_seconds, read_seconds));
  if (!within(*declared.audio_seconds, read_seconds, frame_seconds)) {
    return Error(expected_found_text(*declared.audio_seconds, read_seconds));
  }
  // With a 10 s container and audio declared and read to 4 s, a 10 s video stream makes the run
  // whole; if no stream comes near 10 s, it is an error.
  const bool backed = std::any_of(declared.stream_seconds.begin(), declared.stream_seconds.end(), [&](double stream) {
    return within(declared.container_seconds, stream, frame_seconds);
  });
  if (!backed) return Error(expected_found_text(declared.container_seconds, read_seconds));
  return {};
}

}  // namespace zuvo
