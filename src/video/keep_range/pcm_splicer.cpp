/*
 * Copies the wanted frames out of a stream of raw audio and scales those that lie in a fade.
 * consume glues together frames split between two calls, take_frames finds what each chunk holds
 * of the current piece, and emit appends it, fades it and moves on. Once the source ends, finish
 * sends silence through the same emit, so fades and piece counting stay in step.
 */
#include "video/keep_range/pcm_splicer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace zuvo {
namespace {

template <class Sample>
Sample scaled_integer(Sample value, double gain) {
  // Rounds half away from zero, so 3 at gain 0.5 gives 2, then clamps so that the cast back cannot
  // overflow.
  const double scaled = std::round(static_cast<double>(value) * gain);
  const double low = static_cast<double>(std::numeric_limits<Sample>::min());
  const double high = static_cast<double>(std::numeric_limits<Sample>::max());
  return static_cast<Sample>(std::clamp(scaled, low, high));
}

template <class Sample>
void scale_frame(char* frame, std::uint32_t channels, double gain) {
  for (std::uint32_t c = 0; c < channels; ++c) {
    Sample value;
    std::memcpy(&value, frame + c * sizeof(Sample), sizeof(Sample));
    if constexpr (std::is_floating_point_v<Sample>) {
      value = static_cast<Sample>(value * gain);
    } else {
      value = scaled_integer(value, gain);
    }
    std::memcpy(frame + c * sizeof(Sample), &value, sizeof(Sample));
  }
}

}  // namespace

// Empty pieces are skipped here and in emit, because take_frames would stop at one and never get
// past it.
PcmSplicer::PcmSplicer(std::vector<AudioPiece> pieces, AudioLayout layout, std::int64_t fill_frames)
    : pieces_(std::move(pieces)),
      layout_(std::move(layout)),
      frame_bytes_(layout_.bytes_per_frame()),
      fill_frames_(fill_frames) {
  while (piece_ < pieces_.size() && pieces_[piece_].length == 0) ++piece_;
}

void PcmSplicer::consume(std::span<const char> bytes, std::string& out) {
  // With 4-byte frames, 3 bytes held and 6 arriving, one byte completes the held frame, four make
  // a whole frame and one is held for the next call.
  if (!partial_.empty()) {
    const std::size_t wanted = std::min(frame_bytes_ - partial_.size(), bytes.size());
    partial_.append(bytes.data(), wanted);
    bytes = bytes.subspan(wanted);
    if (partial_.size() < frame_bytes_) return;
    take_frames(partial_.data(), 1, out);
    partial_.clear();
  }
  const std::size_t whole = bytes.size() / frame_bytes_;
  take_frames(bytes.data(), static_cast<std::int64_t>(whole), out);
  partial_.assign(bytes.data() + whole * frame_bytes_, bytes.size() - whole * frame_bytes_);
}

void PcmSplicer::take_frames(const char* frames, std::int64_t count, std::string& out) {
  const std::int64_t chunk_end = source_frame_ + count;
  while (!done()) {
    const AudioPiece& piece = pieces_[piece_];
    // For a piece at 100 of length 50 and a chunk of frames 80 to 120, this copies 100 to 120; the
    // next pass finds from equal to to and stops, leaving 30 frames for later chunks.
    const std::int64_t from = std::max(source_frame_, piece.source_start + written_);
    const std::int64_t to = std::min(chunk_end, piece.source_start + piece.length);
    if (from >= to) break;
    emit(frames + (from - source_frame_) * static_cast<std::int64_t>(frame_bytes_), to - from, out);
  }
  source_frame_ = chunk_end;
}

void PcmSplicer::emit(const char* frames, std::int64_t count, std::string& out) {
  const std::size_t at = out.size();
  if (frames != nullptr) {
    out.append(frames, static_cast<std::size_t>(count) * frame_bytes_);
  } else {
    out.append(static_cast<std::size_t>(count) * frame_bytes_, '\0');
  }
  // Must run before written_ moves, as that is the first frame's offset in its piece.
  apply_fades(out.data() + at, written_, count);
  written_ += count;
  output_frames_ += count;
  if (written_ == pieces_[piece_].length) {
    written_ = 0;
    ++piece_;
    while (!done() && pieces_[piece_].length == 0) ++piece_;
  }
}

void PcmSplicer::apply_fades(char* frames, std::int64_t first_offset, std::int64_t count) const {
  const AudioPiece& piece = pieces_[piece_];
  const std::int64_t fade_out_start = piece.length - piece.fade_out;
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t offset = first_offset + i;
    const bool in = offset < piece.fade_in;
    const bool out = offset >= fade_out_start;
    if (!in && !out) {
      // Nothing more to fade until the fade-out begins.
      if (offset < fade_out_start) i = std::max(i, fade_out_start - first_offset - 1);
      // Stops one short because the loop adds 1: with a fade-out from 900 and the first frame at
      // offset 0, i jumps from 100 to 899, then 900.
      continue;
    }
    double gain = 1;
    if (in) gain *= fade_in_gain(piece.shape, offset, piece.fade_in);
    if (out) gain *= fade_out_gain(piece.shape, offset - fade_out_start, piece.fade_out);
    char* frame = frames + i * static_cast<std::int64_t>(frame_bytes_);
    switch (layout_.format) {
      case PcmFormat::s16: scale_frame<std::int16_t>(frame, layout_.channels, gain); break;
      case PcmFormat::s32: scale_frame<std::int32_t>(frame, layout_.channels, gain); break;
      case PcmFormat::f32: scale_frame<float>(frame, layout_.channels, gain); break;
    }
  }
}

bool PcmSplicer::finish(std::string& out, std::size_t max_bytes) {
  partial_.clear();
  std::int64_t budget = std::max<std::int64_t>(1, static_cast<std::int64_t>(max_bytes / frame_bytes_));
  while (!done() && budget > 0) {
    // The current piece is never empty and budget is above 0, so only a reached fill length can
    // bring count to 0 or below.
    const std::int64_t count = std::min({budget, pieces_[piece_].length - written_, fill_frames_ - output_frames_});
    if (count <= 0) {
      // Past the picture, the input's sound has ended: so does the output's.
      piece_ = pieces_.size();
      break;
    }
    emit(nullptr, count, out);
    budget -= count;
  }
  return !done();
}

}  // namespace zuvo
