/*
 * Gives cleanup event kinds their message names and builds events with their length worked out.
 */
#include "video/cleanup_workflow/cleanup_event.h"

#include <utility>

namespace zuvo {

std::string_view cleanup_event_message_name(CleanupEventKind kind) {
  switch (kind) {
    case CleanupEventKind::filler:
      return "Filler";
    case CleanupEventKind::non_speech_event:
      return "NonSpeechEvent";
    case CleanupEventKind::false_start:
      return "FalseStart";
    case CleanupEventKind::silence:
      return "Silence";
  }
  // Reached by a value that no case names.
  return "Filler";
}

CleanupEvent make_cleanup_event(CleanupEventKind kind, std::optional<std::string> text, double start, double end) {
  // The last value is derived: 1.5 to 2.0 stores 0.5.
  return CleanupEvent{kind, std::move(text), start, end, end - start};
}

}  // namespace zuvo
