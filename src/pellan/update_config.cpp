/*
 * Reads the update configuration and refuses one that breaks a rule. The bytes pass a UTF-8 check,
 * the record parser and then validation, and the first failing step ends the read, so a caller
 * that gets a `Config` holds one that met every rule. The comparison at the end tells whether a
 * later reading still gives the same configuration.
 */
#include "pellan/update_config.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include "base/json.h"
#include "base/text.h"
#include "platform/files.h"

namespace zuvo::pellan {
namespace {

constexpr std::size_t kMaxDisplayVersionBytes = 79;
// 32 bytes are ten groups of three and a rest of two, so base64 writes 11 groups of 4 characters,
// 44 in all, with one "=" at the end.
constexpr std::size_t kPublicKeyChars = 44;

bool base64_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// 43 characters of the alphabet and "=": the padded form of 32 bytes.
bool is_public_key(std::string_view key) {
  if (key.size() != kPublicKeyChars || key.back() != '=') return false;
  for (std::size_t i = 0; i + 1 < key.size(); ++i) {
    if (!base64_character(key[i])) return false;
  }
  return true;
}

// An unsigned 16-bit decimal number with at most one leading "+"; leading zeros are digits.
std::optional<std::uint16_t> port_number(std::string_view text) {
  // `from_chars` takes no "+", so one is cut off here: "+8080" gives 8080, while "++8080" and
  // "65536" fail.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint16_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

Error invalid_config(std::string message) { return Error(std::move(message), ErrorKind::invalid_input); }

}  // namespace

bool is_loopback_test_feed(std::string_view url) {
  if (!url.starts_with(kLoopbackFeedPrefix)) return false;
  url.remove_prefix(kLoopbackFeedPrefix.size());
  const auto slash = url.find('/');
  if (slash == std::string_view::npos) return false;
  const auto port = port_number(url.substr(0, slash));
  // Port 0 fits in 16 bits and parses, so it has to be refused here.
  if (!port || *port == 0) return false;
  const auto path = url.substr(slash + 1);
  return !path.empty() && path.find_first_of("#?\\") == std::string_view::npos;
}

Status validate_update_config(const Config& config) {
  if (config.build.value == 0) return invalid_config("build must increase monotonically from a positive integer");
  // The limit counts bytes: 40 letters of two bytes each make 80 and are refused.
  if (config.display_version.empty() || config.display_version.size() > kMaxDisplayVersionBytes) {
    return invalid_config("invalid display version");
  }
  if (!is_public_key(config.public_key)) return invalid_config("a 32-byte base64 Sparkle public key is required");
  const bool approved = config.feed_url == kApprovedFeedUrl;
  // A loopback feed needs both halves: the flag with some other address fails, and so does a
  // loopback address without the flag.
  if (!approved && !(config.local_test && is_loopback_test_feed(config.feed_url))) {
    return invalid_config("only the approved HTTPS feed (or explicit loopback local test) is allowed");
  }
  return {};
}

Result<Config> read_update_config(const std::filesystem::path& path) {
  const auto file = ZUVO_TRY(platform::open_read_only(path));
  const std::string text = ZUVO_TRY(platform::read_up_to(file.get(), std::numeric_limits<std::size_t>::max()));
  if (!is_valid_utf8(text)) return Error("stream did not contain valid UTF-8", ErrorKind::invalid_input);
  Config config = ZUVO_TRY(read_record_text<Config>(text));
  ZUVO_TRY(validate_update_config(config));
  return config;
}

bool same_update_config(const Result<Config>& second, const Config& earlier) {
  // A second reading that failed counts as a difference.
  return second.ok() && second.value() == earlier;
}

}  // namespace zuvo::pellan
