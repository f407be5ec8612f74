// Decoding choice: before a render decodes an input it asks whether VideoToolbox can
// decode it (the decode probe), then tells FFmpeg which decoder to use. Everything a
// render needs for this, and the reports it writes afterwards, comes through this header.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/async.h"
#include "base/result.h"
#include "platform/child_process.h"
#include "video/acceleration/acceleration_mode.h"
#include "video/acceleration/acceleration_report.h"
#include "video/acceleration/bounded_probe.h"
#include "video/acceleration/stderr_evidence.h"
#include "video/acceleration/transcription_acceleration.h"

namespace zuvo {

struct EngineContext;

inline constexpr std::string_view kHardwareDecodeRequired = "hardware decoding required";

// What the probe needs from the engine context.
struct DecoderSettings {
  std::filesystem::path ffmpeg;
  AccelerationMode mode = AccelerationMode::automatic;
  std::chrono::milliseconds probe_timeout = kHardwareProbeTimeout;
};

// The context's FFmpeg, decoder mode (MARLET_DECODER) and probe bound.
DecoderSettings decoder_settings(const EngineContext& context);

// The probe's exact command line.
platform::ChildCommand decode_probe_command(const std::filesystem::path& ffmpeg, const std::filesystem::path& input);

// A decode probe that has run but is not yet reported. A render may start the probe
// early, beside its own input probe, and report it only where it adds the input, so its
// failures keep their place in the render's order.
struct DecodeProbe {
  // Why VideoToolbox decoding was not verified; none when it was, or in "software" mode.
  std::optional<std::string> failure;
};

// "software": no child. Otherwise one bounded, unmeasured FFmpeg run that decodes one frame
// with VideoToolbox. Fails only when cancelled; every other failure is the probe's finding.
// Takes values: the task owns them.
Task<Result<DecodeProbe>> run_decode_probe(std::filesystem::path input, DecoderSettings settings);

// The probe's verdict: verified gives "videotoolbox"; "software" gives "cpu"; a failure gives
// "cpu" with the failure as `fallback_reason` in "auto", and the error "hardware decoding
// required" over the failure in "hardware" (no diagnostic line then). Writes the
// "Zuvo decoder: " line.
Result<InputAcceleration> decide_decoder(std::string label, const DecodeProbe& probe, AccelerationMode mode);

// `run_decode_probe` then `decide_decoder`.
Task<Result<InputAcceleration>> probe_hardware_decode(std::string label, std::filesystem::path input,
                                                      DecoderSettings settings);

// "Zuvo decoder: " + display name, then " (" + reason + ")" when there is one.
std::string decoder_line(const InputAcceleration& acceleration);

// "-loglevel" "+level+debug" "-nostats" "-hwaccel" ("videotoolbox" or "none") "-i" input.
std::vector<std::string> decoded_input_args(const InputAcceleration& acceleration,
                                            const std::filesystem::path& input);

struct DecodedRenderInput {
  // The render command with the input appended.
  platform::ChildCommand command;
  InputAcceleration acceleration;
};

// Probes `input`, then appends it to `command` with its decoder arguments. On a probe
// error the command is not returned, so a render stops before its own run. A render with
// several inputs adds them one after the other; each gets its own probe.
Task<Result<DecodedRenderInput>> add_decoded_input(platform::ChildCommand command, std::string label,
                                                   std::filesystem::path input, DecoderSettings settings);

// The same with a probe that has already run.
Result<DecodedRenderInput> add_probed_input(platform::ChildCommand command, std::string label,
                                            const std::filesystem::path& input, const DecodeProbe& probe,
                                            AccelerationMode mode);

}  // namespace zuvo
