// Progress and diagnostic lines on standard error ("Zuvo decoder: ...", "Zuvo audio: ...").
#pragma once

#include <string_view>

namespace zuvo {

// One line with its line break, flushed at once. A closed standard error is ignored: the
// lines are hints, never a reason to fail.
void write_diagnostic_line(std::string_view line);

}  // namespace zuvo
