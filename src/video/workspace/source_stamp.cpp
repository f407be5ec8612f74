/*
 * Turns a file's size and modification time into one fixed text, so that a later stamp of the
 * unchanged file compares equal byte for byte.
 */
#include "video/workspace/source_stamp.h"

#include "platform/files.h"

namespace zuvo {

Result<std::string> format_source_stamp(std::uint64_t size_bytes, std::int64_t seconds, std::int64_t nanoseconds) {
  constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
  // For example, 0 s and -1 ns become -1 s and 999999999 ns, the same instant with a non-negative
  // nanosecond part.
  if (seconds <= 0 && nanoseconds < 0 && nanoseconds > -kNanosPerSecond) {
    seconds -= 1;
    nanoseconds += kNanosPerSecond;
  }
  if (nanoseconds < 0 || nanoseconds >= kNanosPerSecond) return Error("invalid timestamp", ErrorKind::invalid_input);
  return std::to_string(size_bytes) + ":SystemTime { tv_sec: " + std::to_string(seconds) +
         ", tv_nsec: " + std::to_string(nanoseconds) + " }";
}

Result<std::string> compute_source_stamp(const std::filesystem::path& path) {
  const auto status = ZUVO_TRY(platform::status_following_links(path));
  return format_source_stamp(status.size_bytes, status.modified_seconds, status.modified_nanoseconds);
}

}  // namespace zuvo
