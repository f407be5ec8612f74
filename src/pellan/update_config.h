// The bundle's update configuration, Contents/Resources/update-config.json:
// the feed Sparkle may contact, its public signing key, the bundle's build and
// its displayed version. Every update operation starts by reading it here.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>

#include "base/record.h"
#include "base/result.h"

namespace zuvo::pellan {

inline constexpr std::string_view kUpdateConfigUnderApp = "Contents/Resources/update-config.json";

// The one feed a release may name, compared byte for byte.
inline constexpr std::string_view kApprovedFeedUrl = "https://updates.zuvo.video/zuvo/updates/appcast.xml";
// The start of a loopback test feed, allowed only with `local_test`.
inline constexpr std::string_view kLoopbackFeedPrefix = "http://127.0.0.1:";

struct Config {
  std::string feed_url;
  std::string public_key;
  U64 build;
  std::string display_version;
  bool local_test = false;

  static constexpr std::string_view record_name = "Config";
  static constexpr bool sequence_form = true;
  static constexpr auto fields() {
    return std::tuple{
        field("feed_url", &Config::feed_url, "The approved HTTPS feed, or a loopback test feed."),
        field("public_key", &Config::public_key, "The feed's Ed25519 public key in base64."),
        field("build", &Config::build, "This bundle's build; an install must raise it."),
        field("display_version", &Config::display_version, "The version the user sees."),
        field("local_test", &Config::local_test, "Allows the loopback test feed."),
    };
  }

  bool operator==(const Config& other) const {
    return feed_url == other.feed_url && public_key == other.public_key && build.value == other.build.value &&
           display_version == other.display_version && local_test == other.local_test;
  }
};

// "http://127.0.0.1:PORT/PATH": PORT one optional "+" and decimal digits, 1 to
// 65535; PATH not empty and free of "#", "?" and "\".
bool is_loopback_test_feed(std::string_view url);

// Checks a configuration read from JSON, in order: build, display version,
// public key, feed.
Status validate_update_config(const Config& config);

// Reads and validates `path` (the app folder joined with kUpdateConfigUnderApp).
// Reader errors name their line and column.
Result<Config> read_update_config(const std::filesystem::path& path);

// Whether a second reading succeeded and matches `earlier` in all five members.
bool same_update_config(const Result<Config>& second, const Config& earlier);

}  // namespace zuvo::pellan
