// Arguments of the two tools on a review session, `video_wait_audio_review` and
// `video_acknowledge_audio_review`. `ProgressArgs` is also the record of every
// progress file in the session folder.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/record.h"

namespace zuvo {

struct WaitArgs {
  std::string session_path;
  U64 wait_seconds{0};

  static constexpr std::string_view record_name = "WaitArgs";
  static constexpr bool closed = true;
  static constexpr auto fields() {
    return std::tuple{
        field("session_path", &WaitArgs::session_path, ""),
        field("wait_seconds", &WaitArgs::wait_seconds,
              "0 returns immediately; otherwise 1..30 seconds. Repeat pending calls.")
            .schema_default()};
  }
};

// In the only order a session may pass through them.
enum class ProgressStage { received, validating, needs_review, rendering, ready, failed };

template <>
struct EnumInfo<ProgressStage> {
  static constexpr std::string_view name = "ProgressStage";
  static constexpr std::array values = {EnumValue<ProgressStage>{ProgressStage::received, "received"},
                                        EnumValue<ProgressStage>{ProgressStage::validating, "validating"},
                                        EnumValue<ProgressStage>{ProgressStage::needs_review, "needs_review"},
                                        EnumValue<ProgressStage>{ProgressStage::rendering, "rendering"},
                                        EnumValue<ProgressStage>{ProgressStage::ready, "ready"},
                                        EnumValue<ProgressStage>{ProgressStage::failed, "failed"}};
};

struct ProgressArgs {
  std::string session_path;
  // The submitted revision the report is about.
  std::string review_path;
  ProgressStage stage = ProgressStage::received;
  // Only with "ready": the finished result, workspace-relative, as reported.
  std::optional<std::string> output_path;

  static constexpr std::string_view record_name = "ProgressArgs";
  static constexpr bool closed = true;
  static constexpr auto fields() {
    return std::tuple{field("session_path", &ProgressArgs::session_path, ""),
                      field("review_path", &ProgressArgs::review_path, ""),
                      field("stage", &ProgressArgs::stage, ""),
                      field("output_path", &ProgressArgs::output_path,
                            "Ready only: inspected final video under workspace artifacts. Report ready\n"
                            "only after required speech/quality validation; file existence is not QA.")};
  }
};

}  // namespace zuvo
