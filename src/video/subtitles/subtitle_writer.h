// Caption cues as SubRip or WebVTT text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/record.h"
#include "base/result.h"
#include "captions/caption_cue.h"

namespace zuvo {

// Also the extension a subtitle file of the format must carry.
enum class SubtitleFormat { srt, vtt };

template <>
struct EnumInfo<SubtitleFormat> {
  static constexpr std::string_view name = "SubtitleFormat";
  static constexpr std::array values = {
      EnumValue<SubtitleFormat>{SubtitleFormat::srt, "srt"},
      EnumValue<SubtitleFormat>{SubtitleFormat::vtt, "vtt"},
  };
};

// Seconds to whole milliseconds, halves away from zero; negative and NaN give 0, and a
// value past the range gives the largest.
std::uint64_t subtitle_milliseconds(double seconds);

// "HH:MM:SS,mmm" (SubRip) or "HH:MM:SS.mmm" (WebVTT); hours take more digits when needed.
std::string subtitle_timestamp(std::uint64_t milliseconds, SubtitleFormat format);

// Cues numbered from 1, each "n\nSTART --> END\ntext\n\n", after "WEBVTT\n\n" for WebVTT;
// "&", "<" and ">" escaped in both. A cue whose end does not round past its start fails
// ("cue n collapses at millisecond precision") and no text is given.
Result<std::string> write_subtitles(const std::vector<CaptionCue>& cues, SubtitleFormat format);

}  // namespace zuvo
