/*
 * Maps an outcome to the exit status, first sending a failure's report to standard error in one
 * write.
 */
#include "main/exit_report.h"

#include <unistd.h>

#include <string>

namespace zuvo {

int report_exit(const Status& outcome) {
  if (outcome.ok()) return 0;
  const std::string line = "Error: " + outcome.error().report() + "\n";
  (void)!::write(STDERR_FILENO, line.data(), line.size());
  return 1;
}

}  // namespace zuvo
