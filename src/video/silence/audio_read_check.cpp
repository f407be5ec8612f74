#include "video/silence/audio_read_check.h"

#include <algorithm>
#include <cmath>

#include "base/float_word.h"
#include "base/text.h"
#include "video/keep_range/render_checks.h"

namespace zuvo {
namespace {

bool within(double declared_seconds, double read_seconds, double frame_seconds) {
  const ExpectedOutput expected{declared_seconds, 1, frame_seconds, false};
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
  for (const auto line : split_lines(answer)) {
    std::string_view type;
    std::optional<double> seconds;
    std::size_t from = 0;
    while (from <= line.size()) {
      const auto bar = line.find('|', from);
      const auto field = line.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from);
      if (field.starts_with("codec_type=")) type = field.substr(11);
      if (field.starts_with("duration=")) {
        const auto parsed = parse_float_word(field.substr(9));
        if (parsed.ok() && std::isfinite(*parsed)) seconds = *parsed;
      }
      if (bar == std::string_view::npos) break;
      from = bar + 1;
    }
    if (!seconds) continue;
    declared.stream_seconds.push_back(*seconds);
    if (type == "audio" && !declared.audio_seconds) declared.audio_seconds = seconds;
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
  const bool backed = std::any_of(declared.stream_seconds.begin(), declared.stream_seconds.end(), [&](double stream) {
    return within(declared.container_seconds, stream, frame_seconds);
  });
  if (!backed) return Error(expected_found_text(declared.container_seconds, read_seconds));
  return {};
}

}  // namespace zuvo
