/*
 * Lays flag and value pairs over the caller's defaults, a repeated flag's last value winning, and
 * checks the sizes once at the end.
 */
#include "size_flags.h"

#include <cstdlib>
#include <string_view>

namespace zuvo::bench {

std::optional<SizeFlags> read_size_flags(int argc, char** argv, SizeFlags defaults) {
  if (argc % 2 != 0) return std::nullopt;
  SizeFlags flags = defaults;
  for (int i = 0; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    if (flag == "--words") {
      // Text that is not a number reads as 0, which the final check refuses.
      flags.words = std::strtoull(argv[i + 1], nullptr, 10);
    } else if (flag == "--runs") {
      flags.runs = std::atoi(argv[i + 1]);
    } else {
      return std::nullopt;
    }
  }
  if (flags.words == 0 || flags.runs < 1) return std::nullopt;
  return flags;
}

}  // namespace zuvo::bench
