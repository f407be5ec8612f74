#include "bench_commands.h"

#include <array>

namespace zuvo::bench {

std::span<const Command> commands() {
  // Subcommands register here as they land.
  static const std::array<Command, 0> table{};
  return table;
}

}  // namespace zuvo::bench
