// The one value every tool operation works with: where the outside programs
// are, the canonical workspace root and artifacts folder, the configured model
// paths and modes, and the shared handles that outlive single tool calls.
// Built once at start-up, completed by the main task, then read-only; copies
// share the handles, which guard their own state.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "base/async.h"
#include "base/result.h"
#include "video/acceleration/acceleration_mode.h"
#include "video/acceleration/bounded_probe.h"
#include "video/encoding/encoder_selector.h"
#include "video/engine/tool_discovery.h"
#include "video/engine/tool_paths.h"
#include "video/performance/report_start.h"
#include "video/transcript/speech_audio_cache.h"

namespace zuvo {

inline constexpr std::string_view kArtifactsFolderParent = ".marlet";
inline constexpr std::string_view kArtifactsFolderName = "artifacts";

struct EngineContext {
  ToolPaths tools;
  EncoderSelector encoder_selector;
  std::filesystem::path workspace_root;
  std::filesystem::path artifacts_dir;
  std::optional<std::filesystem::path> whisper_model;
  std::optional<std::filesystem::path> audio_tagging_dir;
  std::shared_ptr<SpeechAudioCache> speech_audio_cache;
  std::shared_ptr<PerformanceReport> performance;
  AccelerationMode decoder = AccelerationMode::automatic;
  AccelerationMode transcription = AccelerationMode::automatic;
  // The bound of each decode probe; shorter only in tests.
  std::chrono::milliseconds hardware_probe_timeout = kHardwareProbeTimeout;
};

struct EngineContextOptions {
  // None: the running executable as the system reports it.
  std::optional<std::filesystem::path> executable;
  ReportStartOptions report;
};

// Finds the three programs (beside the executable, else by bare name), writes
// "Zuvo tools: <source>" to standard error, checks FFprobe and FFmpeg, makes
// the root canonical, creates `.marlet/artifacts` and starts the performance
// report. What it did stays done when a later step fails.
// Takes references and copies them into the task before returning it: g++ 12
// corrupts by-value arguments that a `co_await build_engine_context(...)`
// keeps alive across the suspension.
Task<Result<EngineContext>> build_engine_context(const std::filesystem::path& workspace_root,
                                                 const std::optional<std::filesystem::path>& whisper_model,
                                                 const EngineContextOptions& options);

// A fresh selector for `mode` with an empty choice; the previous one is dropped.
// Keeps the old selector's probe bound.
EngineContext set_encoder_mode(EngineContext context, AccelerationMode mode);

}  // namespace zuvo
