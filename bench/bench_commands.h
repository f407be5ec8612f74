// The benchmark program's subcommands: one row each, one file each (bench/<name>.cpp).
#pragma once

#include <span>
#include <string_view>

namespace zuvo::bench {

struct Command {
  std::string_view name;
  std::string_view summary;
  int (*run)(int argc, char** argv);
};

// Every subcommand, in the order `zuvo_bench` lists them.
std::span<const Command> commands();

}  // namespace zuvo::bench
