// Waits for something started elsewhere to come true, polling up to a generous
// deadline, instead of asserting right after starting it.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace zuvo::testing {

inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < until) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

}  // namespace zuvo::testing
