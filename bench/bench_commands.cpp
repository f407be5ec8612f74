#include "bench_commands.h"

#include <array>

namespace zuvo::bench {

int align_words_main(int argc, char** argv);

std::span<const Command> commands() {
  // Subcommands register here as they land.
  static const std::array table{
      Command{"align-words", "align two hour-long word sequences (time, cells per second, peak memory)",
              align_words_main},
  };
  return table;
}

}  // namespace zuvo::bench
