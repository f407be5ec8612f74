/*
 * Loads a caption report into a HandoffReport through the workspace's JSON document reader.
 */
#include "video/capcut/handoff_report.h"

#include "video/workspace/json_document.h"

namespace zuvo {

Result<HandoffReport> read_handoff_report(const std::filesystem::path& path) {
  return read_json_document_placed<HandoffReport>(path);
}

}  // namespace zuvo
