// Probes for outputs checked by their own headers rather than by FFprobe, one child process
// fewer per file: frames and contact sheets as images, audition samples as PCM WAV.
#pragma once

#include <filesystem>
#include <string>

#include "base/async.h"
#include "base/result.h"
#include "video/media/media_info.h"

namespace zuvo {

struct EngineContext;

Task<Result<MediaInfo>> probe_image_output(const EngineContext& context, std::string display,
                                           std::filesystem::path file);
Task<Result<MediaInfo>> probe_wav_output(const EngineContext& context, std::string display,
                                         std::filesystem::path file);

}  // namespace zuvo
