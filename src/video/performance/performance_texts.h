// The report's three fixed texts, written byte for byte as they stand here.
#pragma once

#include <string_view>

namespace zuvo {

// Adjacent literals join with nothing between them, so each line but the last ends in its own
// space. The wording depends on how the totals are computed and must change with them. For
// example, calls at 0-30 s and 20-50 s give tool_call_seconds = 50, so a 100 s session spent 50 s
// outside. Stage durations are added without merging, which is why their sum can exceed elapsed
// time.
inline constexpr std::string_view kPerformanceCoverageText =
    "Server-session process stages and caption preparation. Render stages combine "
    "decode/filter/encode. Stage events exclude agent thinking, startup, hardware probes, file export "
    "and most Zuvo validation; tool_calls times every MCP call end to end (tool_call_seconds is their "
    "overlap-free union), so elapsed_session_seconds minus tool_call_seconds is time spent outside "
    "Zuvo (host reasoning, user review, idle). Concurrent stage sums can exceed elapsed time. Running "
    "entries may mean interrupted work. No analysis cache is implemented; repeated calls are not "
    "necessarily waste.";

// This promise limits what the records may hold. A tool call stores the tool's name but not its
// arguments, and a finished stage keeps three flags from standard error instead of its text. A new
// field carrying a path or a message would make the statement false.
inline constexpr std::string_view kPerformancePrivacyText =
    "No media, filenames, paths, prompts, transcripts, command arguments, raw logs, serial numbers or "
    "hostname. Local only; nothing uploaded automatically.";

// The dash in "0–100%" is the en dash, U+2013.
inline constexpr std::string_view kResourceCoverageText =
    "Native whole-host CPU (0\u2013100%), 1/5/15-minute load averages, RAM and swap bytes sampled "
    "every ~2s. Includes Zuvo and unrelated work; correlation is not attribution. Boundary snapshots "
    "are cached: subtract at_seconds from stage boundary for age. First CPU is null (warm-up); "
    "unsupported hosts have null snapshots. Interior samples are indexed by event time; short stages "
    "may have zero samples. CPU interval may straddle boundaries. RAM/swap are not Apple's Memory "
    "Pressure metric. On macOS memory_available_bytes is free+inactive+purgeable minus compressor "
    "pages, clamped at 0; a sustained 0 indicates compressed memory at least as large as reclaimable "
    "memory, not a collection failure. No per-process, GPU or thermal counters. Active reports "
    "checkpoint every ~10s; abrupt termination can lose recent samples. Idle history is not retained.";

}  // namespace zuvo
