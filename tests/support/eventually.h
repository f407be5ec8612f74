// Waits for something asynchronous without depending on how long it takes.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace zuvo::testing {

// Polls `condition` until it holds or a generous deadline passes; gives its last value.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < until) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

}  // namespace zuvo::testing
