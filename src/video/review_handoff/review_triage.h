// The checks that bind an opening request to its review and presentation before any
// process starts: every event triaged once, the page showing exactly the events a
// human must judge, and a trigger whose reasons and events hold.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "video/args/open_args.h"
#include "video/audio_review/review_document.h"

namespace zuvo {

inline constexpr std::size_t kMaxReasonCharacters = 4000;

// Not blank after trimming Unicode white space, at most 4,000 Unicode scalar values as given.
Status check_trigger_reason(std::string_view text);

// The triage against the review's event IDs and the presentation's rows.
Status validate_review_triage(const OpenArgs& args, const std::set<std::string>& event_ids, const Json& presentation);

// The trigger's own checks, run after the triage.
Status check_review_trigger(const OpenArgs& args, const Review& review, const Json& presentation);

// Both, in the order the opening runs them; each stops at its first failure.
Status check_open_request(const OpenArgs& args, const Review& review, const Json& presentation);

}  // namespace zuvo
