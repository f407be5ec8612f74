// Streamed answers (audition samples, the result download) run on threads of their own,
// at most 16 at once, counted by one process-wide counter.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "base/result.h"

namespace zuvo {

inline constexpr std::size_t kMaxActiveResponses = 16;
inline constexpr std::size_t kAuditionThreadStackBytes = 512 * 1024;
inline constexpr std::string_view kAuditionThreadName = "zuvo-audition-response";
inline constexpr std::string_view kResultThreadName = "zuvo-result-download";

// Response threads running now (a slot is held from before the thread starts until it has written).
std::size_t active_response_count();
// Raises the count by compare-and-swap, never past 16; false when all slots are taken.
bool take_response_slot();
void give_back_response_slot();

struct ResponseThreadOptions {
  std::string_view name;
  // None: the system's default stack size.
  std::optional<std::size_t> stack_bytes;
};

// Starts `body` on a thread of its own, or says why it could not. The body names its thread.
using ResponseThreadStarter = std::function<Status(const ResponseThreadOptions& options, std::function<void()> body)>;

// A detached POSIX thread with the stack size asked for (std::thread cannot set one).
Status start_detached_thread(const ResponseThreadOptions& options, std::function<void()> body);

// The product's starter: one of at most 16 response threads, kept once started and reused,
// each with the audition stack size; the thread takes the options' name for the body.
Status start_response_thread(const ResponseThreadOptions& options, std::function<void()> body);

}  // namespace zuvo
