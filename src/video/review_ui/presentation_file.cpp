/*
 * Loads a presentation's text under a size bound and, as a separate step, parses it into rows. The
 * path rule comes first, then the canonical path, which the folder check, the size check and the
 * read all share.
 */
#include "video/review_ui/presentation_file.h"

#include "base/json.h"
#include "platform/files.h"
#include "video/engine/engine_context.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {

Result<std::string> read_presentation_file(const EngineContext& context, std::string_view presentation_path) {
  constexpr std::string_view kRefused = "invalid presentation path or size";
  ZUVO_TRY(check_relative_path(presentation_path));
  const auto file = ZUVO_TRY(platform::canonical_path(context.workspace_root / std::filesystem::path(presentation_path)));
  // Compared after links are resolved, since a link inside the workspace may lead out of it.
  if (!is_inside_folder(context.workspace_root, file)) return refusal(kRefused);
  const auto status = ZUVO_TRY(platform::status_following_links(file));
  if (status.size_bytes > kMaxPresentationBytes) return refusal(kRefused);
  // Capped again in case the file grew since.
  return read_file_capped(file, kMaxPresentationBytes, kRefused);
}

Result<Presentation> parse_presentation(std::string_view text) { return read_record_text<Presentation>(text); }

}  // namespace zuvo
