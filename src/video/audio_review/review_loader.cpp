#include "video/audio_review/review_loader.h"

#include <string>

#include "platform/files.h"
#include "video/audio_review/baseline_mapping.h"
#include "video/audio_review/candidate_rule.h"
#include "video/engine/engine_context.h"
#include "video/workspace/file_stamp.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

constexpr std::string_view kReviewTooLarge = "review file too large";

// True when the video at `input_path` still has the bytes `sha256` was taken of.
Result<bool> source_unchanged(const EngineContext& context, const std::string& input_path, const std::string& sha256) {
  const auto source = ZUVO_TRY(resolve_video_input(context.workspace_root, input_path));
  return ZUVO_TRY(sha256_file(source)) == sha256;
}

}  // namespace

Result<Review> load_review_for_source(const EngineContext& context, std::string_view review_path) {
  ZUVO_TRY(check_relative_path(review_path));
  const auto file = ZUVO_TRY(platform::canonical_path(context.workspace_root / std::filesystem::path(review_path)));
  // On canonical paths, so a link inside the folder that points outside is refused.
  if (!is_inside_folder(context.artifacts_dir, file)) return refusal("review must be a workspace artifact");

  // The metadata first, so an oversized file is never read; the capped read keeps a
  // file that grows meanwhile from being loaded unbounded.
  const auto status = ZUVO_TRY(platform::status_following_links(file));
  if (status.size_bytes > kMaxReviewDocumentBytes) return refusal(kReviewTooLarge);
  const auto bytes = ZUVO_TRY(read_file_capped(file, kMaxReviewDocumentBytes, kReviewTooLarge));
  auto review = ZUVO_TRY(read_review_document(bytes));

  if (review.schema_version.value != kReviewSchemaVersion) return refusal("unsupported review version");
  if (!ZUVO_TRY(source_unchanged(context, review.input_path, review.source_sha256))) {
    return refusal("source changed; obtain a fresh review before saving selections");
  }
  ZUVO_TRY(check_candidate_ranges(review_candidates(review.events), review.duration_seconds));
  if (const auto& baseline = review.baseline_source) {
    if (!ZUVO_TRY(source_unchanged(context, baseline->input_path, baseline->source_sha256))) {
      return refusal("original source changed since baseline cleanup");
    }
    ZUVO_TRY(map_baseline_selection({}, baseline->kept_ranges));
  }
  return review;
}

}  // namespace zuvo
