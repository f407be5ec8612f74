#include "video/ffmpeg/progress_report.h"

#include <limits>
#include <optional>
#include <string>

#include "video/ffmpeg/clock_text.h"

namespace zuvo {
namespace {

constexpr std::string_view kTimeKey = " time=";

// A line of the report: "frame=" with a picture, "size=" without, after FFmpeg's padding,
// and a time.
bool is_report_line(std::string_view line) {
  const auto first = line.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  line.remove_prefix(first);
  return (line.starts_with("frame=") || line.starts_with("size=")) && line.find(kTimeKey) != std::string_view::npos;
}

double report_time(std::string_view line) {
  std::string_view value = line.substr(line.find(kTimeKey) + kTimeKey.size());
  value = value.substr(0, value.find(' '));
  if (value == "N/A") return 0;
  return clock_seconds(value).value_or(std::numeric_limits<double>::quiet_NaN());
}

}  // namespace

bool holds_progress_report(std::string_view line) {
  while (true) {
    const auto end = line.find('\r');
    if (is_report_line(line.substr(0, end))) return true;
    if (end == std::string_view::npos) return false;
    line.remove_prefix(end + 1);
  }
}

double final_progress_seconds(std::string_view stderr_bytes) {
  // Progress lines end in a carriage return while the run goes on and in a line feed at
  // its end; the closing one is the last of either.
  std::size_t end = stderr_bytes.size();
  while (end > 0) {
    const auto start = stderr_bytes.find_last_of("\r\n", end - 1);
    const std::size_t from = start == std::string_view::npos ? 0 : start + 1;
    const std::string_view line = stderr_bytes.substr(from, end - from);
    if (is_report_line(line)) return report_time(line);
    if (start == std::string_view::npos) break;
    end = start;
  }
  return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace zuvo
