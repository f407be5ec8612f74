// Loading a saved review for use: only a workspace artifact of bounded size, of
// the supported version, still bound to unchanged source files.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/result.h"
#include "video/audio_review/review_document.h"

namespace zuvo {

struct EngineContext;

inline constexpr std::size_t kMaxReviewDocumentBytes = 2'000'000;

// In order: the path rules; the canonical path inside the canonical artifacts
// folder; at most 2,000,000 bytes; the document's form; version 1; the source's
// SHA-256 unchanged; the candidate rule; with a baseline, its recording's SHA-256
// unchanged and its kept ranges a valid timeline. Hashes the source (and the
// recording behind a baseline) in full on every load. Changes no file.
Result<Review> load_review_for_source(const EngineContext& context, std::string_view review_path);

}  // namespace zuvo
