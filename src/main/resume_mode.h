// The engine's resume mode ("--resume-review-ui"): a submitted session's page served again,
// with the clean preview authorised first when asked.
#pragma once

#include <string>

#include "base/async.h"
#include "base/result.h"

namespace zuvo {

struct EngineContext;

// The status read, the session record, the authorisation (only when asked and missing),
// then the review child on the submitted revision in the session. Steps in that order: an
// authorisation is written even when the revision then turns out missing.
Task<Status> resume_review_page(const EngineContext& context, std::string session, std::string presentation,
                                bool authorize_render);

}  // namespace zuvo
