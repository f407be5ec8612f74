// The one canonical form of a source's sound for every speech analysis:
// `speech.wav`, 16 kHz mono signed 16-bit PCM, made once per unchanged source
// and engine process and kept in the context's speech audio cache.
#pragma once

#include <filesystem>
#include <memory>

#include "base/async.h"
#include "base/result.h"
#include "video/transcript/speech_audio_cache.h"
#include "video/workspace/temp_files.h"

namespace zuvo {

struct EngineContext;

inline constexpr std::string_view kSpeechWavName = "speech.wav";
inline constexpr std::size_t kSpeechAudioCacheLimit = 16;

// The prepared folder; its `speech.wav` stays while the caller holds the handle.
// `source` is the caller's already resolved input path. Copies what it uses into
// the task, so the arguments may go before it is awaited.
Task<Result<std::shared_ptr<TempFolder>>> extract_speech_wav(const EngineContext& context,
                                                             const std::filesystem::path& source);

Result<SpeechSourceFingerprint> speech_source_fingerprint(const std::filesystem::path& path);

// Under the cache's mutex. A full cache is emptied first; an equal fingerprint's
// entry is replaced.
void cache_speech_audio(SpeechAudioCache& cache, const SpeechSourceFingerprint& fingerprint,
                        std::shared_ptr<TempFolder> folder);

}  // namespace zuvo
