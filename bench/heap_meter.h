// Live and peak heap bytes of the benchmark program: its operator new and
// delete count every allocation, so a subcommand can report the extra memory
// one call needed at its peak.
#pragma once

#include <cstddef>

namespace zuvo::bench {

std::size_t heap_live_bytes();
// Starts a new peak at the bytes live now.
void heap_reset_peak();
std::size_t heap_peak_bytes();

}  // namespace zuvo::bench
