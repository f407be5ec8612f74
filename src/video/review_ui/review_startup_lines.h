// The review child's lines on standard output: milestones while it prepares, then the
// ready line, then one line per accepted save; a failure line when it ends on an error.
// One compact JSON object per line.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/record.h"
#include "base/result.h"
#include "video/audio_review/removal_intents.h"

namespace zuvo {

enum class PreparationStage { checking_sources, sample_waveform, overview_waveform, starting_server };

template <>
struct EnumInfo<PreparationStage> {
  static constexpr std::string_view name = "PreparationStage";
  static constexpr std::array values = {
      EnumValue<PreparationStage>{PreparationStage::checking_sources, "checking_sources"},
      EnumValue<PreparationStage>{PreparationStage::sample_waveform, "sample_waveform"},
      EnumValue<PreparationStage>{PreparationStage::overview_waveform, "overview_waveform"},
      EnumValue<PreparationStage>{PreparationStage::starting_server, "starting_server"}};
};

// The name the parent prints: "CheckingSources", "SampleWaveform", ...
std::string_view preparation_stage_display_name(PreparationStage stage);

inline constexpr std::string_view kReviewEncoding = "none; waveform decoding only";

// The ready line; its fields in byte order, as the line lists its keys.
struct ReviewReady {
  std::string encoding{kReviewEncoding};
  I64 process_id{0};
  std::string review_path;
  // http://127.0.0.1:<port>, no trailing slash.
  std::string review_url;
  // The session folder relative to the workspace root; null without hand-off.
  std::optional<std::string> session_path;

  static constexpr std::string_view record_name = "ReviewReady";
  static constexpr auto fields() {
    return std::tuple{field("encoding", &ReviewReady::encoding, ""),
                      field("process_id", &ReviewReady::process_id, ""),
                      field("review_path", &ReviewReady::review_path, ""),
                      field("review_url", &ReviewReady::review_url, ""),
                      field("session_path", &ReviewReady::session_path, "")};
  }
};

// {"preparation":"<stage>"}, without the line break.
std::string preparation_stage_line(PreparationStage stage);
// The ready object, compact, without the line break.
std::string review_ready_line(const ReviewReady& ready);
// {"saved_review":<path>,"status":"needs_boundary_validation"}, without the line break.
std::string saved_review_line(std::string_view saved_review_path);
// {"error":<reason>}, without the line break: the child's last line when it ends on an
// error, so that the parent can answer with the child's own reason instead of only seeing
// the output end. The parent reads it in place of the ready line (and drains it after).
std::string review_failure_line(std::string_view reason);

// Writes `line` and a line break to standard output under one process-wide lock and
// flushes, so the parent sees each line whole and at once.
Status write_standard_output_line(std::string_view line);

// The milestone line on standard output.
Status emit_preparation_stage(PreparationStage stage);

}  // namespace zuvo
