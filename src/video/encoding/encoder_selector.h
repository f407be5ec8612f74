// The process-wide video encoder decision and the selector that holds it. The
// selector is a value: copies share one once-decided choice, so every render
// of a process waits for, and then reuses, the first render's decision.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "base/async.h"
#include "base/record.h"
#include "video/acceleration/acceleration_mode.h"
#include "video/acceleration/bounded_probe.h"

namespace zuvo {

struct EncoderChoice {
  // "h264_videotoolbox" or "libx264" ("aac" for the audio-only context, which asks no selector).
  std::string codec;
  bool hardware_accelerated = false;
  // Why "libx264" was chosen in "auto" mode.
  std::optional<std::string> fallback_reason;

  static constexpr std::string_view record_name = "EncoderChoice";
  static constexpr auto fields() {
    return std::tuple{field("codec", &EncoderChoice::codec, ""),
                      field("hardware_accelerated", &EncoderChoice::hardware_accelerated, ""),
                      field("fallback_reason", &EncoderChoice::fallback_reason, "")};
  }
};

class EncoderSelector {
 public:
  // Allocates an empty choice cell; cannot fail.
  EncoderSelector(std::filesystem::path ffmpeg, AccelerationMode mode, asio::any_io_executor executor,
                  std::chrono::milliseconds probe_timeout = kHardwareProbeTimeout)
      : ffmpeg_(std::move(ffmpeg)),
        mode_(mode),
        executor_(executor),
        probe_timeout_(probe_timeout),
        choice_(std::make_shared<AsyncOnceCell<EncoderChoice>>(std::move(executor))) {}

  const std::filesystem::path& ffmpeg() const { return ffmpeg_; }
  AccelerationMode mode() const { return mode_; }
  const asio::any_io_executor& executor() const { return executor_; }
  // The bound of the encode probe; shorter only in tests.
  std::chrono::milliseconds probe_timeout() const { return probe_timeout_; }
  // Shared by every copy of this selector.
  const std::shared_ptr<AsyncOnceCell<EncoderChoice>>& choice() const { return choice_; }

 private:
  std::filesystem::path ffmpeg_;
  AccelerationMode mode_;
  asio::any_io_executor executor_;
  std::chrono::milliseconds probe_timeout_;
  std::shared_ptr<AsyncOnceCell<EncoderChoice>> choice_;
};

}  // namespace zuvo
