// The replayable caption request: the request after its layers were resolved, as a generic
// value that reads back as tool arguments and renders the same captions again without
// reading transcripts or style files and without transcribing.
#pragma once

#include <string>
#include <string_view>

#include "base/json.h"
#include "video/args/render_captions_args.h"

namespace zuvo {

// The 13 members, keys in byte order at every level; `quality` is always written
// ("draft" when absent) and `playback_speed` even at 1.
Json creative_request_to_value(const RenderCaptionsArgs& request);

// "caption-retry-", six random letters or digits, "." and the output extension.
std::string caption_retry_name(std::string_view extension);

// creative_request_to_value with its three changes: `output_name` becomes `retry_name`,
// and every layer gets "transcribe" false and loses "transcript_path", "words_per_cue"
// and "style_path".
Json replayable_caption_request(const RenderCaptionsArgs& request, const std::string& retry_name);

}  // namespace zuvo
