// Cuts decoded audio into the pieces of a cut as it streams past: raw interleaved
// samples go in as the decoder writes them, the kept pieces with their fades come out,
// joined, ready for the encoder. No I/O of its own, so it can be fed any way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "video/keep_range/audio_pieces.h"
#include "video/media/pcm_format.h"

namespace zuvo {

class PcmSplicer {
 public:
  // Where the source runs out, silence stands in for what the pieces lack up to
  // `fill_frames` of joined audio (the picture's length), and no further.
  PcmSplicer(std::vector<AudioPiece> pieces, AudioLayout layout, std::int64_t fill_frames);

  // Appends to `out` what these source bytes add to the joined audio; the bytes may end
  // inside a sample. Bytes past the last piece are passed over.
  void consume(std::span<const char> bytes, std::string& out);
  // The source ended: what the pieces still lack up to the fill length is silence (audio
  // shorter than its video); past it the joined audio ends here. Appends at most
  // `max_bytes` (and at least one frame) of silence; true while more remains.
  bool finish(std::string& out, std::size_t max_bytes);
  // Every piece has been written.
  bool done() const { return piece_ >= pieces_.size(); }

 private:
  void take_frames(const char* frames, std::int64_t count, std::string& out);
  void emit(const char* frames, std::int64_t count, std::string& out);
  void apply_fades(char* frames, std::int64_t first_offset, std::int64_t count) const;

  std::vector<AudioPiece> pieces_;
  AudioLayout layout_;
  std::size_t frame_bytes_;
  // The next source frame to arrive, the piece being written and how much of it is out.
  std::int64_t source_frame_ = 0;
  std::size_t piece_ = 0;
  std::int64_t written_ = 0;
  // Joined frames written so far, and how many silence may make up.
  std::int64_t output_frames_ = 0;
  std::int64_t fill_frames_ = 0;
  // The start of a frame split between two reads.
  std::string partial_;
};

}  // namespace zuvo
