// FFmpeg asked for its log with "+level" starts each message with the message's level, after
// the names of the contexts that wrote it: "[mp4 @ 0x55d0c8] [error] Could not find tag for
// codec ...", "[info] Stream mapping:". A line that continues a message carries no tag, and
// each progress report after a carriage return carries its own.
#pragma once

#include <cstddef>
#include <string_view>

namespace zuvo::platform {

// Past this many bytes a message's start holds no tag: context names are a few dozen bytes.
inline constexpr std::size_t kLevelTagMaxBytes = 256;

struct LevelTag {
  enum class Found { tag, none, incomplete };
  Found found = Found::none;
  // Where the tag and the one space after it ("[error] ") stand in the message.
  std::size_t from = 0;
  std::size_t size = 0;
  // Panic, fatal or error: the levels at which FFmpeg says why it stopped.
  bool error_level = false;
};

// The tag at the start of `message`: zero or more "[name @ 0x5581] " context prefixes, then
// one of FFmpeg's level names in brackets and a space. `incomplete` while the text so far,
// without a line break, could still grow into one.
LevelTag read_level_tag(std::string_view message);

}  // namespace zuvo::platform
