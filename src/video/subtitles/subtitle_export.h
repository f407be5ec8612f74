// A saved transcript exported as SubRip or WebVTT subtitles, without transcribing again.
#pragma once

#include <string_view>

#include "base/async.h"
#include "base/json.h"
#include "base/result.h"
#include "video/args/transcript_tool_args.h"

namespace zuvo {

struct EngineContext;

inline constexpr std::string_view kTranscriptBeyondSource = "transcript extends beyond the source duration";
inline constexpr std::string_view kSubtitleExportExists = "subtitle export already exists: ";
// How far the last word may end past the probed duration.
inline constexpr double kTranscriptEndToleranceSeconds = 0.001;

// The operation of video_export_subtitles: every check and both names are settled
// before the first write, then the artifact and, unless `export_beside_source` is
// false, an identical file named `output_name` beside the source video (one file when
// that is the artifact itself). Gives {cue_count, export_path, output_path, transcript_path}.
// Copies what it uses, so the arguments may go before it is awaited.
Task<Result<Json>> export_subtitles(const EngineContext& context, const ExportSubtitlesArgs& args);

}  // namespace zuvo
