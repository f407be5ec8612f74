/*
 * Turns whisper-cli's standard error and the requested mode into the record of where transcription
 * ran. Lines naming a GPU are collected as evidence, failure marks are looked up in the whole
 * text, and the mode then decides between a record and an error. The same line tests serve a
 * caller that filters the log beforehand.
 */
#include "video/acceleration/transcription_acceleration.h"

#include <algorithm>

#include "base/text.h"
#include "video/child_runs/diagnostic_line.h"

namespace zuvo {
namespace {

constexpr std::string_view kGpuInitMark = "whisper_backend_init_gpu: using ";
constexpr std::string_view kStateMark = "whisper_init_state:";
constexpr std::string_view kComputeBufferMark = "compute buffer";
constexpr std::string_view kInitFailedMark = "failed to initialize";
constexpr std::string_view kNoGpuMark = "no GPU found";

bool contains(std::string_view text, std::string_view mark) { return text.find(mark) != std::string_view::npos; }

// Tells Metal from other GPUs: evidence reading "whisper_backend_init_gpu: using MTL0" gives
// metal, while "using CUDA0" gives the general gpu value.
bool names_metal(std::string_view line) { return contains(line, "MTL") || contains(line, "Metal"); }

TranscriptionAcceleration with_backend(AccelerationBackend backend, std::vector<std::string> evidence,
                                       std::optional<std::string> fallback_reason) {
  TranscriptionAcceleration out;
  out.backend = backend;
  out.backend_evidence = std::move(evidence);
  out.fallback_reason = std::move(fallback_reason);
  out.word_alignment = AccelerationBackend::unverified;
  return out;
}

}  // namespace

bool find_gpu_evidence_line(std::string_view line) {
  if (contains(line, kGpuInitMark)) return true;
  return contains(line, kStateMark) && contains(line, kComputeBufferMark) &&
         (contains(line, "Metal") || contains(line, "CUDA"));
}

bool is_whisper_backend_line(std::string_view line) {
  // The two failure marks must stay in this filter: without them a filtered log could look
  // verified although the GPU failed to start.
  return find_gpu_evidence_line(line) || contains(line, kInitFailedMark) || contains(line, kNoGpuMark);
}

std::string transcription_line(const TranscriptionAcceleration& acceleration) {
  return "Zuvo transcription: " + std::string(acceleration_backend_display_name(acceleration.backend)) +
         "; alignment hardware backend: unverified (see transcript timing_method for timing provenance)";
}

Result<TranscriptionAcceleration> verify_whisper_gpu_backend(std::string_view whisper_stderr, AccelerationMode mode) {
  const std::string text = utf8_lossy(whisper_stderr);
  std::vector<std::string> evidence;
  for (const auto line : split_lines(text)) {
    if (find_gpu_evidence_line(line)) evidence.emplace_back(line);
  }
  // Searched in the whole text, so one such line anywhere outweighs the evidence lines.
  const bool init_failed = contains(text, kInitFailedMark);
  const bool no_gpu = contains(text, kNoGpuMark);
  const bool verified = !evidence.empty() && !init_failed;

  TranscriptionAcceleration out;
  // Tested first because the CPU was asked for: evidence is still stored, but there is no fallback
  // to explain.
  if (mode == AccelerationMode::software) {
    out = with_backend(AccelerationBackend::cpu, std::move(evidence), std::nullopt);
  } else if (verified && !no_gpu) {
    const bool metal = std::any_of(evidence.begin(), evidence.end(), [](const std::string& l) { return names_metal(l); });
    out = with_backend(metal ? AccelerationBackend::metal : AccelerationBackend::gpu, std::move(evidence), std::nullopt);
  } else if (mode == AccelerationMode::hardware) {
    // Leaves before the diagnostic line is written.
    return Error("hardware transcription required but GPU execution backend was not verified");
  } else {
    // "no GPU found" is enough to say cpu. With only "failed to initialize", or with no marks at
    // all, the backend stays unverified.
    out = with_backend(no_gpu ? AccelerationBackend::cpu : AccelerationBackend::unverified, std::move(evidence),
                       std::string(kNoVerifiedGpuReason));
  }
  write_diagnostic_line(transcription_line(out));
  return out;
}

Result<std::optional<TranscriptionAcceleration>> parse_transcription_acceleration(const Json& json) {
  // Only null counts as absent; a malformed record is an error.
  if (json.is_null()) return std::optional<TranscriptionAcceleration>();
  auto read = read_record<TranscriptionAcceleration>(json);
  if (!read.ok()) return std::move(read).error();
  return std::optional<TranscriptionAcceleration>(std::move(read).value());
}

}  // namespace zuvo
