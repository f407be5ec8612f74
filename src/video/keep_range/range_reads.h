// Where a cut reads its input. Decoding from the start up to what is kept costs as much as
// the recording is long, so each group of nearby kept ranges is read by an input of its own
// that seeks to just before the group (input_seek.h): the kept frames and samples are the
// ones a read from the start gives. A gap between ranges stays inside one read while
// decoding it costs less than opening another input and decoding the lead of its seek.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "video/args/time_range.h"
#include "video/ffmpeg/input_seek.h"
#include "video/media/media_info.h"

namespace zuvo {

// Measured on 640x360 and 1280x720 H.264: a second of gap decodes in about a thirtieth of
// a second at 640x360, a seek costs the input's opening and one to two seconds of lead.
// Past ten seconds the seek is cheaper at any size.
inline constexpr double kSeekGapSeconds = 10.0;
// Each read is a decoder of its own, held open for the whole encode; more groups than
// this share reads across their shortest gaps.
inline constexpr std::size_t kMaxRangeReads = 8;

// Ranges [first, end) of the cut, read from `seek`.
struct RangeRead {
  InputSeek seek;
  std::size_t first = 0;
  std::size_t end = 0;
  friend bool operator==(const RangeRead&, const RangeRead&) = default;
};

// Ascending, non-overlapping ranges of `input` in reads, in order. An input that does not
// seek exactly is read once, from its start.
std::vector<RangeRead> plan_range_reads(std::span<const ClipRange> ranges, const MediaInfo& input);

}  // namespace zuvo
