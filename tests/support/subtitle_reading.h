// Subtitle files as FFprobe reads them: an independent check of the times the engine wrote.
#pragma once

#include <filesystem>
#include <vector>

namespace zuvo::testing {

struct SubtitlePacket {
  double start_seconds = 0;
  double duration_seconds = 0;
};

// One packet per cue of a SubRip or WebVTT file, in file order
// (ffprobe -show_entries packet=pts_time,duration_time -of csv). Fails the test when FFprobe does.
std::vector<SubtitlePacket> ffprobe_subtitle_packets(const std::filesystem::path& file);

}  // namespace zuvo::testing
