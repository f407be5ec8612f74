// The built engine started with a command line of its own (a review child mode), read
// line by line on its standard output, its standard error kept in a file.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace zuvo::testing {

class KadrelProcess {
 public:
  // `engine` (the built kadrel) over `root`; `environment` ("NAME=value") is added to this
  // process's, after MARLET_ROOT=`root`.
  KadrelProcess(const std::filesystem::path& engine, const std::filesystem::path& root,
                const std::vector<std::string>& args,
                const std::filesystem::path& stderr_file, const std::vector<std::string>& environment = {});
  // Kills and reaps the engine if it still runs.
  ~KadrelProcess();
  KadrelProcess(const KadrelProcess&) = delete;
  KadrelProcess& operator=(const KadrelProcess&) = delete;

  pid_t pid() const { return pid_; }

  // The next line on standard output without its newline; none at the end or the deadline.
  std::optional<std::string> line(std::chrono::milliseconds deadline = std::chrono::seconds(120));

  // The exit status once the process has ended, or 128 + the signal that ended it.
  int wait();

 private:
  pid_t pid_ = -1;
  platform::Fd output_;
  std::string buffered_;
};

}  // namespace zuvo::testing
