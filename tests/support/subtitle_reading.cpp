/*
 * Runs FFprobe on a subtitle file and parses its CSV lines into start and duration pairs. A
 * non-zero exit is recorded as a test failure without stopping, so lines already printed are still
 * parsed.
 */
#include "support/subtitle_reading.h"

#include <string>

#include <gtest/gtest.h>

#include "base/text.h"
#include "support/media_fixtures.h"

namespace zuvo::testing {

std::vector<SubtitlePacket> ffprobe_subtitle_packets(const std::filesystem::path& file) {
  platform::ChildCommand command;
  command.program = "ffprobe";
  command.args = {"-v", "error", "-show_entries", "packet=pts_time,duration_time", "-of", "csv", file.string()};
  const auto output = run_blocking(std::move(command));
  EXPECT_EQ(output.exit.code, 0) << file << ": " << output.stderr_lines.kept_text();
  std::vector<SubtitlePacket> packets;
  // "packet,START,DURATION", WebVTT cues followed by ",side_data,...".
  for (const auto line : split_lines(output.stdout_bytes)) {
    if (!line.starts_with("packet,")) continue;
    const std::string fields(line.substr(7));
    const auto comma = fields.find(',');
    // std::stod stops at the first character it cannot use: from "1.5,2.0,side_data" the second
    // call reads 2.0.
    packets.push_back({std::stod(fields.substr(0, comma)), std::stod(fields.substr(comma + 1))});
  }
  return packets;
}

}  // namespace zuvo::testing
