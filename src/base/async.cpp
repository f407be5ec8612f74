/*
 * Runs one io_context on a fixed set of threads until shutdown, and finds the executor beneath a
 * strand so that strands are not nested.
 */
#include "base/async.h"

#include <unistd.h>

namespace zuvo {

std::size_t online_processors() {
  const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
  return count > 0 ? static_cast<std::size_t>(count) : 1;
}

asio::any_io_executor unstranded(const asio::any_io_executor& executor) {
  if (const auto* strand = executor.target<asio::strand<asio::any_io_executor>>()) return strand->get_inner_executor();
  return executor;
}

asio::strand<asio::any_io_executor> make_task_strand(const asio::any_io_executor& executor) {
  return asio::make_strand(unstranded(executor));
}

Runtime::Runtime(std::size_t worker_count) : io_(static_cast<int>(worker_count)) {
  // The guard must exist before the threads start; without pending work io_.run() would return at
  // once.
  work_.emplace(io_.get_executor());
  if (worker_count == 0) worker_count = 1;
  workers_.reserve(worker_count);
  for (std::size_t i = 0; i < worker_count; ++i) {
    workers_.emplace_back([this] { io_.run(); });
  }
}

Runtime::~Runtime() { shutdown(); }

void Runtime::shutdown() {
  work_.reset();
  io_.stop();
  for (auto& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
  // With the list empty, the destructor can call this again after an explicit shutdown.
  workers_.clear();
}

}  // namespace zuvo
