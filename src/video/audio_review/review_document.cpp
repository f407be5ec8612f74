#include "video/audio_review/review_document.h"

#include <set>
#include <string>

#include "platform/files.h"
#include "video/workspace/temp_files.h"

namespace zuvo {

Result<Review> read_review_document(std::string_view bytes) {
  const Json json = ZUVO_TRY(parse_json_strict(bytes));
  Review review = ZUVO_TRY(read_record<Review>(json));
  // Choices, intents and page rows name events by id: a shared id would make one choice
  // decide every event that carries it.
  std::set<std::string> seen;
  for (const auto& event : review.events) {
    if (!seen.insert(event.id).second) return refusal("review has a duplicate event ID: " + event.id);
  }
  return review;
}

Status write_review_document(const std::filesystem::path& target, const Review& review) {
  return write_json_atomic(target, write_record(review));
}

std::string review_json_text(const Review& review) { return to_pretty_json(write_record(review)); }

Status write_review_json(int fd, const Review& review) { return platform::write_all(fd, review_json_text(review)); }

Json event_json(const std::vector<Event>& events) { return generic_value_of(events); }

Json removal_intent_json(const std::vector<RemovalIntent>& intents) { return generic_value_of(intents); }

Json review_json_value(const Review& review) { return generic_value_of(review); }

}  // namespace zuvo
