/*
 * Prepares a source's sound as a WAV file and reuses it while the source stays unchanged. A
 * request takes the cache's mutex, fingerprints the source and returns the cached folder if its
 * WAV is still there. Otherwise it runs FFmpeg into a new temporary folder, fingerprints the
 * source again and caches the folder only if both fingerprints agree. Requests that share a cache
 * therefore extract one at a time.
 */
#include "video/transcript/speech_audio.h"

#include "platform/files.h"
#include "video/child_runs/timed_child.h"
#include "video/engine/engine_context.h"
#include "video/performance/performance_report.h"

namespace zuvo {
namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1000000000;

// A handle keeps the folder but cannot prove the file is still in it. The link itself is examined,
// so a symbolic link or directory of that name does not count, nor does a failed status call.
bool holds_speech_wav(const TempFolder& folder) {
  const auto status = platform::status_of_link(folder.path() / kSpeechWavName);
  return status.ok() && status->type == platform::FileType::regular;
}

// Begun and finished at once, so the report shows a reuse as a stage of its own.
void record_reuse(PerformanceReport& report) {
  const auto id = begin_stage_event(report, PerformanceStage::audio_extraction_reuse);
  finish_stage_event(report, id, StageOutcome::succeeded, std::nullopt, {});
}

// Both parameters are values because they live in the coroutine's frame; references could dangle
// once the task is suspended.
Task<Result<std::shared_ptr<TempFolder>>> extract_locked(EngineContext context, std::filesystem::path source) {
  SpeechAudioCache& cache = *context.speech_audio_cache;
  // Held to the end on every path, across the FFmpeg run; the wait blocks no thread.
  auto locking = cache.mutex.lock();
  const auto guard = co_await std::move(locking);

  auto before = speech_source_fingerprint(source);
  if (!before.ok()) co_return std::move(before).error();
  // An entry whose WAV has gone is passed over, and the extraction below stores a new folder under
  // the same key.
  if (const auto entry = cache.entries.find(*before);
      entry != cache.entries.end() && holds_speech_wav(*entry->second)) {
    record_reuse(*context.performance);
    co_return entry->second;
  }

  auto created = create_scratch_dir();
  if (!created.ok()) co_return std::move(created).error();
  // Until it is cached, this is the only handle, so an early return below drops the folder
  // together with a partial WAV.
  auto folder = std::make_shared<TempFolder>(std::move(created).value());

  platform::ChildCommand command;
  command.program = context.tools.ffmpeg;
  // `-vn` leaves out the pictures. 16000 samples of 2 bytes on one channel make 32000 bytes for
  // each second of sound, about 1.9 MB a minute.
  command.args = {"-hide_banner", "-nostdin", "-loglevel", "error", "-i",        source.string(), "-vn",
                  "-ar",          "16000",    "-ac",       "1",     "-c:a",      "pcm_s16le",
                  (folder->path() / kSpeechWavName).string()};
  auto run = run_timed_child(context.performance, PerformanceStage::audio_extraction, std::move(command));
  auto ran = co_await std::move(run);
  if (!ran.ok()) co_return std::move(ran).error();
  // A child that ran but exited with a failure is not an error in `ran`, so its exit is checked
  // separately.
  if (!ran->exit.success()) {
    co_return Error("FFmpeg could not prepare transcription audio: " + stderr_excerpt(ran->stderr_lines));
  }

  // If the source changed while FFmpeg read it, the WAV may match neither state and must not be
  // cached under `before`.
  auto after = speech_source_fingerprint(source);
  if (!after.ok()) co_return std::move(after).error();
  if (*after != *before) co_return Error("source changed during audio extraction; retry with a stable source");

  cache_speech_audio(cache, *before, folder);
  co_return folder;
}

}  // namespace

Task<Result<std::shared_ptr<TempFolder>>> extract_speech_wav(const EngineContext& context,
                                                             const std::filesystem::path& source) {
  return extract_locked(context, source);
}

Result<SpeechSourceFingerprint> speech_source_fingerprint(const std::filesystem::path& path) {
  SpeechSourceFingerprint fingerprint;
  // Resolving first gives two spellings of a path, or a link and its target, the same key.
  fingerprint.canonical_path = ZUVO_TRY(platform::canonical_path(path));
  const platform::FileStatus status = ZUVO_TRY(platform::status_following_links(fingerprint.canonical_path));
  // 999999999 is accepted and 1000000000 refused, since a full second belongs in
  // `modified_seconds`.
  if (status.modified_nanoseconds < 0 || status.modified_nanoseconds >= kNanosecondsPerSecond) {
    return Error("modification time nanoseconds out of range", ErrorKind::invalid_input);
  }
  fingerprint.device = status.device;
  fingerprint.inode = status.inode;
  fingerprint.size_bytes = status.size_bytes;
  fingerprint.modified_seconds = status.modified_seconds;
  fingerprint.modified_nanoseconds = status.modified_nanoseconds;
  // The change time can reveal an edit that kept the size and put the modification time back.
  fingerprint.changed_seconds = status.changed_seconds;
  fingerprint.changed_nanoseconds = status.changed_nanoseconds;
  return fingerprint;
}

void cache_speech_audio(SpeechAudioCache& cache, const SpeechSourceFingerprint& fingerprint,
                        std::shared_ptr<TempFolder> folder) {
  // With 16 entries held, the next call empties the map and leaves one, even if its fingerprint
  // was already there. Clearing drops only the cache's handles; folders that callers hold stay.
  if (cache.entries.size() >= kSpeechAudioCacheLimit) cache.entries.clear();
  cache.entries.insert_or_assign(fingerprint, std::move(folder));
}

}  // namespace zuvo
