// The process-wide video encoder decision and the selector that holds it. The
// selector is a value: copies share one once-decided choice, so every render
// of a process waits for, and then reuses, the first render's decision.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/async.h"
#include "video/acceleration/acceleration_mode.h"

namespace zuvo {

struct EncoderChoice {
  std::string codec;
  bool hardware_accelerated = false;
  std::optional<std::string> fallback_reason;
};

class EncoderSelector {
 public:
  // Allocates an empty choice cell; cannot fail.
  EncoderSelector(std::filesystem::path ffmpeg, AccelerationMode mode, asio::any_io_executor executor)
      : ffmpeg_(std::move(ffmpeg)),
        mode_(mode),
        executor_(executor),
        choice_(std::make_shared<AsyncOnceCell<EncoderChoice>>(std::move(executor))) {}

  const std::filesystem::path& ffmpeg() const { return ffmpeg_; }
  AccelerationMode mode() const { return mode_; }
  const asio::any_io_executor& executor() const { return executor_; }
  // Shared by every copy of this selector.
  const std::shared_ptr<AsyncOnceCell<EncoderChoice>>& choice() const { return choice_; }

 private:
  std::filesystem::path ffmpeg_;
  AccelerationMode mode_;
  asio::any_io_executor executor_;
  std::shared_ptr<AsyncOnceCell<EncoderChoice>> choice_;
};

}  // namespace zuvo
