/*
 * Walks a message bracket by bracket from its start, stepping over FFmpeg context prefixes until a
 * known level name turns up; any other text ends the walk with no tag. Text that runs out in
 * mid-walk may be reported as incomplete, so a caller can ask again with more. Nothing is kept
 * between calls, so each one starts again at the first byte.
 */
#include "platform/log_level_tag.h"

#include <array>

namespace zuvo::platform {
namespace {

struct LevelName {
  std::string_view name;
  bool error_level;
};

constexpr std::array<LevelName, 8> kLevelNames = {{{"panic", true},
                                                   {"fatal", true},
                                                   {"error", true},
                                                   {"warning", false},
                                                   {"info", false},
                                                   {"verbose", false},
                                                   {"debug", false},
                                                   {"trace", false}}};

const LevelName* level_named(std::string_view name) {
  for (const auto& level : kLevelNames) {
    if (level.name == name) return &level;
  }
  return nullptr;
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "name @ 0x5581", as FFmpeg prints a context: its name and its address.
bool is_context_name(std::string_view text) {
  // The last separator counts: "mp4 @ 0x55d0c8" splits at 3, leaving "55d0c8" to be checked as the
  // address.
  constexpr std::string_view kAt = " @ 0x";
  const auto at = text.rfind(kAt);
  if (at == std::string_view::npos || at == 0) return false;
  const std::string_view address = text.substr(at + kAt.size());
  if (address.empty()) return false;
  for (const char c : address) {
    if (!is_hex_digit(c)) return false;
  }
  return true;
}

}  // namespace

LevelTag read_level_tag(std::string_view message) {
  const auto incomplete = [&message] {
    // At 256 bytes, or once a line break is in the text, waiting for more cannot produce a tag.
    const bool could_grow =
        message.size() < kLevelTagMaxBytes && message.find_first_of("\r\n") == std::string_view::npos;
    return LevelTag{could_grow ? LevelTag::Found::incomplete : LevelTag::Found::none};
  };
  std::size_t at = 0;
  while (true) {
    if (at == message.size()) return incomplete();
    if (message[at] != '[') return {};
    const auto close = message.find(']', at);
    if (close == std::string_view::npos || close + 1 == message.size()) return incomplete();
    if (message[close + 1] != ' ') return {};
    const std::string_view inside = message.substr(at + 1, close - at - 1);
    if (const LevelName* level = level_named(inside)) {
      // In "[mp4 @ 0x55d0c8] [error] Could", the second pass has at = 17 and close = 23, so the
      // tag starts at 17 and is 8 bytes long.
      return LevelTag{LevelTag::Found::tag, at, close + 2 - at, level->error_level};
    }
    if (!is_context_name(inside)) return {};
    at = close + 2;
  }
}

}  // namespace zuvo::platform
