// Where whisper-cli ran, as far as its own diagnostics prove it: the record each
// transcript stores, derived from whisper-cli's standard error and the transcription mode.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/json.h"
#include "base/record.h"
#include "video/acceleration/acceleration_mode.h"
#include "video/acceleration/acceleration_report.h"

namespace zuvo {

inline constexpr std::string_view kNoVerifiedGpuReason = "No verified GPU backend in this transcription's diagnostics";

struct TranscriptionAcceleration {
  // "cpu", "metal", "gpu" or "unverified".
  AccelerationBackend backend = AccelerationBackend::unverified;
  // The whisper-cli lines that name a GPU backend, in order.
  std::vector<std::string> backend_evidence;
  std::optional<std::string> fallback_reason;
  // Always "unverified": word timing is the engine's own (see the transcript's timing_method).
  AccelerationBackend word_alignment = AccelerationBackend::unverified;

  static constexpr std::string_view record_name = "TranscriptionAcceleration";
  // Also read from the array of the four values in declaration order.
  static constexpr bool sequence_form = true;
  static constexpr auto fields() {
    return std::tuple{field("backend", &TranscriptionAcceleration::backend, ""),
                      field("backend_evidence", &TranscriptionAcceleration::backend_evidence, ""),
                      field("fallback_reason", &TranscriptionAcceleration::fallback_reason, ""),
                      field("word_alignment", &TranscriptionAcceleration::word_alignment, "")};
  }
};

// A line that names a GPU backend: "whisper_backend_init_gpu: using ", or
// "whisper_init_state:" with "compute buffer" and "Metal" or "CUDA".
bool find_gpu_evidence_line(std::string_view line);

// The lines of whisper-cli's standard error that verify_whisper_gpu_backend reads: the GPU
// evidence and those saying the GPU failed or is missing.
bool is_whisper_backend_line(std::string_view line);

// After a successful whisper-cli run. In "hardware" mode without verified GPU evidence:
// "hardware transcription required but GPU execution backend was not verified".
// Otherwise writes the "Zuvo transcription: " line to standard error.
Result<TranscriptionAcceleration> verify_whisper_gpu_backend(std::string_view whisper_stderr, AccelerationMode mode);

// The diagnostic line (without its line break).
std::string transcription_line(const TranscriptionAcceleration& acceleration);

// A stored transcript's `acceleration`: null is absent.
Result<std::optional<TranscriptionAcceleration>> parse_transcription_acceleration(const Json& json);

}  // namespace zuvo
