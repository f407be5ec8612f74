// An installed app bundle as setup expects it, at "<root>/Apps/Zuvo Local
// Test.app" (spaces in its path), with a fake HOME at "<root>/home":
// Contents/MacOS holds the built pellan and the recording kadrel stand-in,
// Contents/Info.plist a bundle identifier, Sparkle's framework its version
// (2.10.0) and its tool the stand-in, and codesign's stand-in finds the bundle
// validly signed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zuvo::testing {

class FakeAppBundle {
 public:
  explicit FakeAppBundle(const std::filesystem::path& root);

  const std::filesystem::path& app() const { return app_; }
  std::filesystem::path contents() const { return app_ / "Contents"; }
  std::filesystem::path macos() const { return contents() / "MacOS"; }
  std::filesystem::path resources() const { return contents() / "Resources"; }
  std::filesystem::path pellan() const { return macos() / "pellan"; }
  std::filesystem::path kadrel() const { return macos() / "kadrel"; }
  const std::filesystem::path& home() const { return home_; }

  std::filesystem::path update_config() const { return resources() / "update-config.json"; }
  std::filesystem::path sparkle() const;
  std::filesystem::path sparkle_info_plist() const;
  std::filesystem::path codesign_state() const;

  // Resources/update-config.json, whose presence makes setup offer its menu.
  void write_update_config(std::string_view json) const;
  // A valid configuration with a loopback feed and `build`.
  static std::string update_config_json(std::uint64_t build);
  static constexpr std::string_view kLoopbackFeed = "http://127.0.0.1:8080/appcast.xml";

  // What codesign's stand-in answers for this bundle: whether it verifies, and the
  // "CDHash=" line among the lines "--display" prints.
  static std::string codesign_state_text(bool valid, std::string_view cdhash);
  void write_codesign_state(bool valid, std::string_view cdhash) const;
  void write_sparkle_version(std::string_view version) const;

  // The built engine in place of the recording stand-in, with links to the
  // system's ffmpeg and ffprobe and a whisper-cli stub beside it.
  void use_engine(const std::filesystem::path& engine) const;

 private:
  std::filesystem::path app_;
  std::filesystem::path home_;
};

}  // namespace zuvo::testing
