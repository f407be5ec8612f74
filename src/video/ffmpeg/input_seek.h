// Reading part of a long input from near what is kept instead of from its start.
//
// FFmpeg's input seek ("-ss N" before "-i") starts decoding at the keyframe at or before N
// and moves every timestamp of the input back by N. When N is a whole number of seconds and
// the input's streams count time in units that divide a second (MP4 and QuickTime: the
// sample rate for sound, a 1/N clock for pictures), that move is an exact whole number of
// ticks and samples, so a trim moved back by the same N keeps the very frames and samples a
// read from the start keeps. Other containers (Matroska counts milliseconds, and FFmpeg
// re-derives sample positions from them) are read from their start as before.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "video/media_info.h"

namespace zuvo {

// How far before the first kept time the seek goes: past any reordering delay of the
// pictures and the few packets a sound decoder needs before its output settles.
inline constexpr double kSeekLeadSeconds = 1.0;

struct InputSeek {
  // 0: no seek, the input is read from its start.
  std::uint64_t whole_seconds = 0;
  friend bool operator==(const InputSeek&, const InputSeek&) = default;
};

// Whether `media`'s container keeps seeked timestamps exact (see above).
bool seeks_exactly(const MediaInfo& media);

// The whole seconds at least kSeekLeadSeconds before `keep_from_seconds`; no seek for an
// input that does not seek exactly, or when that lands at 0.
InputSeek input_seek_before(const MediaInfo& media, double keep_from_seconds);
InputSeek input_seek_before(bool seekable, double keep_from_seconds);

// "-ss" and the whole seconds, to go before the input's "-i"; nothing without a seek.
std::vector<std::string> input_seek_args(InputSeek seek);

// A time written for FFmpeg in plain decimal notation, moved back by the seek. The digits
// after the point stay as written, since FFmpeg reads them (to six, the rest dropped)
// rather than the double they came from. A time before the seek is a fault of the caller's
// (std::logic_error).
std::string seconds_after_seek(std::string_view seconds_text, InputSeek seek);

}  // namespace zuvo
