// The reader of the engine's own speech audio: RIFF WAV files of mono 16 kHz
// signed 16-bit PCM, as FFmpeg writes them for the analyses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "base/result.h"

namespace zuvo {

inline constexpr std::uint32_t kSpeechSampleRate = 16000;

// The samples of the first "data" chunk, read after an acceptable "fmt " chunk.
// Other chunks are skipped (with their pad byte). System errors pass up unchanged.
Result<std::vector<std::int16_t>> read_pcm_wav(const std::filesystem::path& path);

inline constexpr std::size_t kPcmWavHeaderBytes = 44;

// Where a WAV file goes decides how it is opened.
enum class PcmWavTarget {
  // A window file in this process's private scratch folder: created or truncated.
  scratch_window,
  // A new artifact in the workspace: created exclusively (an existing file is left
  // untouched and the write fails) and removed again when writing fails.
  new_artifact,
};

// The RIFF header of a mono 16 kHz 16-bit PCM file of `sample_count` samples. Counts
// whose sizes do not fit the header's 32-bit fields (2^31 and above, and any whose
// RIFF size 36 + 2n would wrap) fail with "out of range integral type conversion attempted".
Result<std::array<unsigned char, kPcmWavHeaderBytes>> pcm_wav_header(std::size_t sample_count);

// The header, then the samples little-endian. Nothing is opened for a refused count.
Status write_pcm_wav(const std::filesystem::path& path, std::span<const std::int16_t> samples, PcmWavTarget target);

}  // namespace zuvo
