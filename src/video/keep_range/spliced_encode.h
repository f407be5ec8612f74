// The audio half of a cut. FFmpeg decodes the input's audio to raw samples; the engine
// cuts, fades and joins them as they stream past (PcmSplicer) and feeds them to the one
// encode as its audio input. The number of ranges then costs the encode nothing: it sees
// one continuous stream, whatever was cut from it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/async.h"
#include "base/result.h"
#include "platform/child_process.h"
#include "video/keep_range/audio_pieces.h"
#include "video/keep_range/range_reads.h"
#include "video/media/pcm_format.h"
#include "video/performance/performance_report.h"

namespace zuvo {

struct AudioSplice {
  std::filesystem::path input_file;
  AudioLayout layout;
  // On the input's clock, in its sample frames.
  std::vector<AudioPiece> pieces;
  // How much of the joined audio silence makes up where the input's sound runs out.
  std::int64_t fill_frames = 0;
  // The pieces' reads of the input; none: one read from the start.
  std::vector<RangeRead> reads;
};

// The spliced audio as an input of the encoder: "-f" "f32le" "-ar" "48000" "-ch_layout"
// "stereo" (or "-ac" and the count) "-i" "pipe:0".
std::vector<std::string> spliced_audio_input_args(const AudioLayout& layout);

// The decoder: the input's first audio stream on the file's clock from each read's seek,
// every sample at its own time (silence where it starts late and in every gap between its
// timestamps, samples before the seek or under a later timestamp dropped), each read up to
// its last piece's end and the reads joined, raw, the last up to a second past its last
// piece.
platform::ChildCommand audio_decode_command(const std::filesystem::path& ffmpeg, const AudioSplice& splice);

// The pieces on the decoder's clock: each read's samples follow the read before it.
std::vector<AudioPiece> pieces_as_decoded(const AudioSplice& splice);

struct SplicedEncode {
  platform::ChildOutput encoder;
  // The decoder's failure, to be reported once the encode itself has succeeded.
  Status audio;
};

// Runs the encoder; with a splice, fed through the splicer by the decoder, each measured
// as its own stage (the decoder as `audio_extraction`). Launch errors and cancellation
// come back as run_timed_child gives them.
Task<Result<SplicedEncode>> run_spliced_encode(std::shared_ptr<PerformanceReport> report, PerformanceStage stage,
                                               platform::ChildCommand encoder, std::optional<AudioSplice> splice);

}  // namespace zuvo
