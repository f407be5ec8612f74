// One benchmark program for the engine's own work, a subcommand per benchmark.
// Built in a Release tree with -DZUVO_BUILD_BENCH=ON; never run by the test command.
#include <cstdio>
#include <string_view>

#include "bench_commands.h"

int main(int argc, char** argv) {
  const auto& commands = zuvo::bench::commands();
  const std::string_view name = argc > 1 ? argv[1] : "";
  for (const auto& command : commands) {
    if (command.name == name) return command.run(argc - 2, argv + 2);
  }
  std::fprintf(stderr, "usage: zuvo_bench COMMAND [ARGS...]\ncommands:\n");
  for (const auto& command : commands) {
    std::fprintf(stderr, "  %.*s  %.*s\n", static_cast<int>(command.name.size()), command.name.data(),
                 static_cast<int>(command.summary.size()), command.summary.data());
  }
  return 2;
}
