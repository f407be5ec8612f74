// Reading a saved transcript document back, with every check a caller may rely on.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "video/transcript/transcript.h"

namespace zuvo {

inline constexpr std::string_view kFillerTranscriptRefused =
    "filler_detection transcripts are analysis-only; use a standard transcript for captions, subtitles, "
    "corrections or clip proposals";
inline constexpr std::string_view kWordCountDisagrees = "transcript is empty or word_count disagrees with words";
inline constexpr std::string_view kBadWordAt =
    "transcript has duplicate IDs, empty words or invalid/overlapping timing at ";

// The standard transcript at the workspace-relative `transcript_path`. Its words
// are non-empty single tokens with unique ids, finite times, start < end and no
// overlap, and its `input_path` still names a video file in the workspace.
// `normalized` is taken as stored. Reads nothing past 32 MiB and writes nothing.
Result<TranscriptResult> load_transcript(const std::filesystem::path& workspace_root, std::string_view transcript_path);

}  // namespace zuvo
