// An installed app bundle as setup expects it, at "<root>/Apps/Zuvo Local
// Test.app" (spaces in its path), with a fake HOME at "<root>/home":
// Contents/MacOS holds the built pellan and the recording kadrel stand-in,
// Contents/Info.plist a bundle identifier, and Sparkle's framework its version.
#pragma once

#include <filesystem>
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

  // Resources/update-config.json, whose presence makes setup offer its menu.
  void write_update_config(std::string_view json) const;

  // The built engine in place of the recording stand-in, with links to the
  // system's ffmpeg and ffprobe and a whisper-cli stub beside it.
  void use_engine(const std::filesystem::path& engine) const;

 private:
  std::filesystem::path app_;
  std::filesystem::path home_;
};

}  // namespace zuvo::testing
