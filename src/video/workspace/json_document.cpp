/*
 * Loads a JSON file in two stages, a size-bounded read of its text and then a strict parse.
 */
#include "video/workspace/json_document.h"

#include "platform/files.h"

namespace zuvo {

// read_json_document_placed also starts from this text, so both readers share one limit.
Result<std::string> read_json_document_text(const std::filesystem::path& path) {
  const auto status = ZUVO_TRY(platform::status_following_links(path));
  if (status.size_bytes > kMaxJsonDocumentBytes) return Error(std::string(kJsonDocumentTooLarge), ErrorKind::invalid_input);
  return read_file_capped(path, kMaxJsonDocumentBytes, kJsonDocumentTooLarge);
}

Result<Json> read_json_document(const std::filesystem::path& path) {
  const std::string text = ZUVO_TRY(read_json_document_text(path));
  return parse_json_strict(text).context(std::string(kInvalidJsonDocument));
}

}  // namespace zuvo
