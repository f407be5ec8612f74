// The caption render's standard error, written whole to a file in the artifacts folder as
// it streams: a failed render publishes it as its log, and nothing of it is held in memory
// (FFmpeg's debug log runs to tens of megabytes an hour).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "base/result.h"
#include "platform/child_process.h"
#include "video/workspace/temp_files.h"

namespace zuvo {

class CaptionStderrLog {
 public:
  // A hidden temporary file in `folder`, removed unless published.
  static Result<CaptionStderrLog> create_in(const std::filesystem::path& folder);

  // The command's standard error is copied here as it arrives.
  void attach(platform::ChildCommand& command) const;
  // Brings the log to stable storage under `target`, a name that must still be free.
  Status publish(const std::filesystem::path& target) &&;

 private:
  struct State {
    TempFile file;
    // The first failed write; later pieces are not written.
    std::optional<Error> failure;
  };
  explicit CaptionStderrLog(std::shared_ptr<State> state) : state_(std::move(state)) {}

  std::shared_ptr<State> state_;
};

}  // namespace zuvo
