/*
 * Answers a probe for an image or a WAV file by reading its header directly; both coroutines
 * ignore the engine context they receive.
 */
#include "video/render_tail/header_probes.h"

#include "video/media/file_header.h"

namespace zuvo {

Task<Result<MediaInfo>> probe_image_output(const EngineContext&, std::string display, std::filesystem::path file) {
  co_return read_image_header(std::move(display), file);
}

Task<Result<MediaInfo>> probe_wav_output(const EngineContext&, std::string display, std::filesystem::path file) {
  co_return read_wav_header(std::move(display), file);
}

}  // namespace zuvo
