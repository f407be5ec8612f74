// The events a speech cleanup finds and the removals it plans from them.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/record.h"

namespace zuvo {

// Also the order of the plan's event groups.
enum class CleanupEventKind { filler, non_speech_event, false_start, silence };

template <>
struct EnumInfo<CleanupEventKind> {
  static constexpr std::string_view name = "CleanupEventKind";
  static constexpr std::array values = {
      EnumValue<CleanupEventKind>{CleanupEventKind::filler, "filler"},
      EnumValue<CleanupEventKind>{CleanupEventKind::non_speech_event, "non_speech_event"},
      EnumValue<CleanupEventKind>{CleanupEventKind::false_start, "false_start"},
      EnumValue<CleanupEventKind>{CleanupEventKind::silence, "silence"},
  };
};

// How check details name a kind: "Filler", "NonSpeechEvent", "FalseStart", "Silence".
std::string_view cleanup_event_message_name(CleanupEventKind kind);

struct CleanupEvent {
  CleanupEventKind kind = CleanupEventKind::filler;
  // The filler's word or the abandoned phrase; none for sounds and silences.
  std::optional<std::string> text;
  double start_seconds = 0;
  double end_seconds = 0;
  double duration_seconds = 0;

  bool operator==(const CleanupEvent&) const = default;
};

CleanupEvent make_cleanup_event(CleanupEventKind kind, std::optional<std::string> text, double start, double end);

struct DetectedEvent {
  CleanupEvent event;
  bool selected_for_removal = false;

  bool operator==(const DetectedEvent&) const = default;
};

}  // namespace zuvo
