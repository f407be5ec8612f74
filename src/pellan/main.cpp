// `pellan`: single-threaded; its children are awaited on one io_context run here.
#include <exception>
#include <string>
#include <vector>

#include "base/async.h"
#include "main/environment.h"
#include "main/exit_report.h"
#include "pellan/setup_main.h"
#include "pellan/setup_services.h"

int main(int argc, char** argv) {
  using namespace zuvo;
  // With `argc` 0 there is no program name to skip, so both ends are `argv` and the list is empty.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  Status outcome;
  try {
    outcome = block_on_this_thread(
        pellan::report_setup_failure(std::move(args), process_environment(), pellan::product_setup_services()));
  } catch (const std::exception& failure) {
    // An exception becomes an ordinary failed outcome, so it reaches `report_exit` like every
    // other result.
    outcome = Error(std::string("setup stopped unexpectedly: ") + failure.what());
  }
  return report_exit(outcome);
}
