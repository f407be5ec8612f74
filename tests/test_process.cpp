// The test program runs as the engine's process does: a write to a pipe whose reader has
// gone is an error to handle, not a signal that ends the program.
#include <csignal>

namespace {

[[maybe_unused]] const bool kBrokenPipesAreErrors = [] {
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}();

}  // namespace
