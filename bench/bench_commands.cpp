#include "bench_commands.h"

#include <array>

namespace zuvo::bench {

int run_report_cost(int argc, char** argv);

std::span<const Command> commands() {
  // Subcommands register here as they land.
  static const std::array table{
      Command{"report-cost", "performance report rewrites in a long session; measured child runs", run_report_cost},
  };
  return table;
}

}  // namespace zuvo::bench
