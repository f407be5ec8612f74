// Opening a review page for the host: the request checked against its review and
// presentation, the review child started and read up to its ready line, and the
// authorisation recorded in the session folder the child created.
#pragma once

#include "base/async.h"
#include "base/result.h"
#include "video/args/open_args.h"
#include "video/engine/tool_registry.h"
#include "video/review_handoff/review_child_startup.h"

namespace zuvo {

// The ready object unchanged, or the first failure. After the ready line the child
// keeps serving whatever fails later (its session folder stays).
Task<OperationOutcome> open_review_page(SharedContext context, OpenArgs args, ReviewChildLauncher launcher);

}  // namespace zuvo
