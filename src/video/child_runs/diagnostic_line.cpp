#include "video/child_runs/diagnostic_line.h"

#include <cstdio>
#include <string>

namespace zuvo {

void write_diagnostic_line(std::string_view line) {
  // One write call, so lines of concurrent renders do not interleave.
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace zuvo
