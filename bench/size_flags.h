// The size flags most subcommands take: `--words N` and `--runs N`, each optional.
#pragma once

#include <cstddef>
#include <optional>

namespace zuvo::bench {

struct SizeFlags {
  std::size_t words;
  int runs;
};

// About an hour of speech, five times over.
inline constexpr SizeFlags kHourOfSpeech{9000, 5};

// `defaults` overridden by the flags given; nothing when a flag is unknown, a value is missing
// or a size is zero.
std::optional<SizeFlags> read_size_flags(int argc, char** argv, SizeFlags defaults);

}  // namespace zuvo::bench
