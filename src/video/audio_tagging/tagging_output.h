// What the sound-tagging program prints: one line per AudioSet class, such as
// `AudioEvent(name="Speech", index=0, prob=0.83)`, among log lines that are skipped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/result.h"

namespace zuvo {

// The AudioSet class list the pinned bundle reports, slot 0 to 526.
inline constexpr std::size_t kAudioSetClassCount = 527;
using ClassScores = std::array<double, kAudioSetClassCount>;

// The scores of one run, from its standard output and standard error (both read, as
// the program writes its events to either). Every slot must be filled exactly once.
Result<ClassScores> read_class_scores(std::string_view stdout_bytes, std::string_view stderr_bytes);

// A line that carries a class score: all read_class_scores needs of the standard error.
bool is_class_score_line(std::string_view line);

// An unsigned decimal: one optional "+", then only digits.
Result<std::uint64_t> read_class_index(std::string_view text);

}  // namespace zuvo
