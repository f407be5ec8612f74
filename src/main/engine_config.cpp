/*
 * Turns an environment lookup into one EngineConfig, or into the first error met. Path values are
 * taken over as raw bytes, while the three mode values have to be valid UTF-8 and match an
 * accepted word. The modes share one reader that takes its refusal as a callable, which lets the
 * encoder fail with the bare message and the other two with the variable's name on top. Nothing is
 * kept between calls, and a failure hands the caller no partial configuration.
 */
#include "main/engine_config.h"

#include "base/text.h"
#include "platform/files.h"

namespace zuvo {
namespace {

constexpr std::string_view kAcceptedModesMessage = "acceleration mode must be auto, software or hardware";

std::optional<std::string> lookup(const EnvironmentLookup& environment, std::string_view variable) {
  return environment(std::string(variable));
}

std::optional<std::filesystem::path> optional_path(const EnvironmentLookup& environment,
                                                   std::string_view variable) {
  auto value = lookup(environment, variable);
  if (!value) return std::nullopt;
  return std::filesystem::path(std::move(*value));
}

Error accepted_modes_error() { return Error(std::string(kAcceptedModesMessage), ErrorKind::invalid_input); }

// The mode a variable selects; `refuse` words the failure for a text that is
// not one of the three (the encoder's is bare, the other two name the variable).
template <class Refuse>
Result<AccelerationMode> read_mode(const EnvironmentLookup& environment, std::string_view variable, Refuse refuse) {
  const auto value = lookup(environment, variable);
  if (!value) return AccelerationMode::automatic;
  // Tested before the word match, so that broken bytes are reported in escaped form and do not
  // reach `refuse`: "auto" followed by the byte FF is shown as "auto\xFF".
  if (!is_valid_utf8(*value)) {
    return Error("environment variable was not valid unicode: " + quote_os_string(*value),
                 ErrorKind::invalid_input);
  }
  if (const auto mode = enum_from_word<AccelerationMode>(*value)) return *mode;
  return refuse();
}

Result<std::filesystem::path> workspace_root(const EnvironmentLookup& environment) {
  // Only an absent variable falls back to the current directory. One set to an empty text counts
  // as present and gives an empty root path.
  if (auto root = optional_path(environment, kRootVariable)) return std::move(*root);
  return platform::current_directory().context("could not determine current directory");
}

}  // namespace

Result<AccelerationMode> parse_acceleration_mode(std::string_view variable, const EnvironmentLookup& environment) {
  return read_mode(environment, variable,
                   [&] { return accepted_modes_error().context("invalid " + std::string(variable)); });
}

Result<EngineConfig> read_engine_config(const EnvironmentLookup& environment) {
  EngineConfig config;
  config.workspace_root = ZUVO_TRY(workspace_root(environment));
  config.whisper_model = optional_path(environment, kWhisperModelVariable);
  config.encoder = ZUVO_TRY(read_mode(environment, kEncoderVariable, accepted_modes_error));
  config.decoder = ZUVO_TRY(parse_acceleration_mode(kDecoderVariable, environment));
  config.transcription = ZUVO_TRY(parse_acceleration_mode(kTranscriptionVariable, environment));
  config.audio_tagging_dir = optional_path(environment, kAudioTaggingDirVariable);
  return config;
}

}  // namespace zuvo
