/*
 * Turns a transcript into pretty JSON, and an optional acceleration into a JSON value that is an
 * explicit null when absent.
 */
#include "video/transcript/transcript.h"

namespace zuvo {

std::string transcript_to_pretty_json(const TranscriptResult& transcript) {
  return to_pretty_json(write_record(transcript));
}

Json transcription_acceleration_to_value(const std::optional<TranscriptionAcceleration>& acceleration) {
  if (!acceleration) return nullptr;
  return Json(write_record(*acceleration));
}

}  // namespace zuvo
