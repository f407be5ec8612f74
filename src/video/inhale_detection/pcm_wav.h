// The reader of the engine's own speech audio: RIFF WAV files of mono 16 kHz
// signed 16-bit PCM, as FFmpeg writes them for the analyses.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/result.h"

namespace zuvo {

inline constexpr std::uint32_t kSpeechSampleRate = 16000;

// The samples of the first "data" chunk, read after an acceptable "fmt " chunk.
// Other chunks are skipped (with their pad byte). System errors pass up unchanged.
Result<std::vector<std::int16_t>> read_pcm_wav(const std::filesystem::path& path);

}  // namespace zuvo
