// The engine's whole configuration, read once from six environment variables.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "main/environment.h"
#include "video/acceleration/acceleration_mode.h"

namespace zuvo {

// Fields in the order they are read. The path fields keep the variables' raw
// bytes: not trimmed, not checked, not made absolute here.
struct EngineConfig {
  std::filesystem::path workspace_root;
  std::optional<std::filesystem::path> whisper_model;
  AccelerationMode encoder = AccelerationMode::automatic;
  AccelerationMode decoder = AccelerationMode::automatic;
  AccelerationMode transcription = AccelerationMode::automatic;
  std::optional<std::filesystem::path> audio_tagging_dir;
};

inline constexpr std::string_view kRootVariable = "MARLET_ROOT";
inline constexpr std::string_view kWhisperModelVariable = "MARLET_WHISPER_MODEL";
inline constexpr std::string_view kEncoderVariable = "MARLET_ENCODER";
inline constexpr std::string_view kDecoderVariable = "MARLET_DECODER";
inline constexpr std::string_view kTranscriptionVariable = "MARLET_TRANSCRIPTION";
inline constexpr std::string_view kAudioTaggingDirVariable = "MARLET_AUDIO_TAGGING_DIR";

// The first bad variable ends the reading; later ones are not looked at.
Result<EngineConfig> read_engine_config(const EnvironmentLookup& environment = process_environment());

// Absent means `automatic`; any text other than the three words fails with
// "invalid <variable>" over the accepted-words message.
Result<AccelerationMode> parse_acceleration_mode(std::string_view variable,
                                                 const EnvironmentLookup& environment = process_environment());

}  // namespace zuvo
