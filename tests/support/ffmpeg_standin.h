// A stand-in `ffmpeg` for the VideoToolbox branches, which this machine's FFmpeg lacks.
// It forwards every run to the real FFmpeg, turning "-hwaccel videotoolbox" into "none"
// and "h264_videotoolbox" into libx264, and prints the evidence lines the engine looks
// for. Its probe behaviour is fixed when it is written and can be overridden per process
// with ZUVO_STANDIN_DECODE_PROBE / ZUVO_STANDIN_ENCODE_PROBE / ZUVO_STANDIN_RUN ("works",
// "fails", "hangs", "no_evidence", "truncates", "misshapes"); each invocation appends its kind
// ("decode_probe", "encode_probe" or "run") and its process id to a log beside it.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/async.h"
#include "video/acceleration/acceleration_mode.h"
#include "video/engine/engine_context.h"

namespace zuvo::testing {

// `truncates` and `misshapes` are for renders: the real FFmpeg writes the output, but only its
// first 0.3 s, or scaled to 64x64, so the checks of the written file have something to catch.
// `stalls` is a render caught half-way: it writes a few bytes to its output, then hangs.
// "-version" (the engine's start-up check) always reaches the real FFmpeg.
enum class StandinProbe { works, fails, hangs, no_evidence, truncates, misshapes, stalls };

struct FfmpegStandin {
  StandinProbe decode_probe = StandinProbe::works;
  StandinProbe encode_probe = StandinProbe::works;
  // Every other run: `fails` writes a few bytes to the output (its last argument, unless
  // that is a pipe) and exits with status 1, like a render that breaks off.
  StandinProbe run = StandinProbe::works;
  // Before forwarding a run: append one byte to this file (made when missing).
  std::optional<std::filesystem::path> append_byte_to = std::nullopt;
  // Before forwarding a run: wait this long (unlike `hangs`, the run then ends).
  std::optional<std::chrono::milliseconds> run_delay = std::nullopt;
  // When not empty, the run behaviours above (`run`, `append_byte_to`, `run_delay`) apply
  // only to runs with an argument that contains this text (an output name, say); the other
  // runs work.
  std::string run_selector = {};
};

// Writes `folder`/ffmpeg and returns its path; the call log is `folder`/ffmpeg-calls.log.
std::filesystem::path write_ffmpeg_standin(const std::filesystem::path& folder, FfmpegStandin behaviour);

// The process ids of the logged invocations of `kind`, in order. A probe that hangs
// replaces itself with `sleep`, so its id is the process the engine must kill.
std::vector<int> standin_pids(const std::filesystem::path& folder, std::string_view kind);
// True when no process has the id any more (killed and reaped).
bool process_is_gone(int pid);
// True when the process has ended, reaped or not: one whose parent died is reaped by
// whichever process adopted it, maybe never in a container.
bool process_has_ended(int pid);

// How many logged invocations of `kind` the stand-in in `folder` has seen.
std::size_t standin_calls(const std::filesystem::path& folder, std::string_view kind);

// Whether the stand-in in `folder` logged its `count`th invocation of `kind` before a
// generous deadline: the moment a test may abandon a call, knowing the child runs.
Task<bool> standin_reached(std::filesystem::path folder, std::string kind, std::size_t count = 1);

// Writes `folder`/ffprobe: the real FFprobe, started only once the FFmpeg stand-in in
// `standin_folder` has logged `count` runs of `kind` (or after about 30 s). An input probe
// then fails only after those runs have started, however the machine schedules them.
std::filesystem::path write_ffprobe_after_standin(const std::filesystem::path& folder,
                                                  const std::filesystem::path& standin_folder, std::string_view kind,
                                                  std::size_t count);

// A hardware probe bound for tests that end a probe early (a failed input, an abandoned
// call): so long that ending well before it, at a third, proves nothing waited for it.
inline constexpr std::chrono::milliseconds kUnwaitedProbeBound{60000};

// `base` with another FFmpeg, decoder and encoder modes and probe bound; the encoder
// selector is fresh (no decision yet).
EngineContext with_ffmpeg(const EngineContext& base, const std::filesystem::path& ffmpeg, AccelerationMode decoder,
                          AccelerationMode encoder, std::chrono::milliseconds probe_timeout);

}  // namespace zuvo::testing
