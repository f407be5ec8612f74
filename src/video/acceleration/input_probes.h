// A decoding render's first looks at its input: FFprobe's facts and the decode probe.
// Each is an FFmpeg-family start-up, which on a short render weighs as much as the
// render's own work, so the two run side by side.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "base/async.h"
#include "base/result.h"
#include "video/acceleration/decode_choice.h"
#include "video/engine/engine_context.h"
#include "video/media/media_info.h"

namespace zuvo {

struct InputProbes {
  MediaInfo media;
  // Run but not yet reported: the render reports it (`decide_decoder`) where it adds the
  // input, so its failures keep their place in the render's order. None when the render
  // decodes no video or the input path does not resolve (`probe_media` then says why).
  std::optional<DecodeProbe> decode;
};

// Where the input's length is bounded by what the file holds: by its end listed beside the
// probe (probe_media_content), or by the render's own listing of the input, which holds it.
enum class HeldLength { listed_beside_probe, from_render_listing };

// `probe_media_content` (or `probe_media`, as `held_length` says) of `input_path` beside
// `run_decode_probe` of the same file when `decodes_video`. A probe error ends the decode
// probe and is returned at once.
Task<Result<InputProbes>> probe_input_and_decoder(EngineContext context, std::string input_path,
                                                  bool decodes_video, HeldLength held_length);

// Both inputs of a two-input render, all four probes side by side. The first input's
// probe_media error comes first; either one ends both decode probes.
Task<Result<std::pair<InputProbes, InputProbes>>> probe_two_inputs_and_decoders(EngineContext context,
                                                                                std::string first_path,
                                                                                std::string second_path);

// The probe that ran beside the input probe, or, when none did (the input appeared only
// after it), a run now.
Task<Result<DecodeProbe>> decode_probe_or_run(std::optional<DecodeProbe> probed, std::filesystem::path input,
                                             DecoderSettings settings);

}  // namespace zuvo
