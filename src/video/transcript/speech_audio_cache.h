// Prepared speech audio kept for the life of the engine process, keyed by the
// state of its source file. The transcript code fills and reads it; the async
// mutex serialises every lookup and extraction.
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>

#include "base/async.h"
#include "video/workspace/temp_files.h"

namespace zuvo {

// One state of a source file; any change to it gives another fingerprint.
struct SpeechSourceFingerprint {
  std::filesystem::path canonical_path;
  // The native dev_t; only compared for equality.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size_bytes = 0;
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
  std::int64_t changed_seconds = 0;
  std::int64_t changed_nanoseconds = 0;

  auto operator<=>(const SpeechSourceFingerprint&) const = default;
};

struct SpeechAudioCache {
  explicit SpeechAudioCache(asio::any_io_executor executor) : mutex(std::move(executor)) {}

  AsyncMutex mutex;
  // Guarded by `mutex`. A folder goes when its last handle does.
  std::map<SpeechSourceFingerprint, std::shared_ptr<TempFolder>> entries;
};

}  // namespace zuvo
