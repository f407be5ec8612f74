#include "support/fake_app_bundle.h"

#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/child_process.h"
#include "support/macos_standins.h"
#include "support/stub_program.h"

namespace zuvo::testing {
namespace {

namespace fs = std::filesystem;

// Never a symbolic link: /proc/self/exe resolves links, and the program would leave the bundle.
void place_program(const fs::path& program, const fs::path& target) {
  fs::remove(target);
  std::error_code linked;
  fs::create_hard_link(fs::canonical(program), target, linked);
  if (linked) fs::copy_file(fs::canonical(program), target);
}

void write_text(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string property_list(std::string_view key, std::string_view value) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n<dict>\n\t<key>" +
         std::string(key) + "</key>\n\t<string>" + std::string(value) + "</string>\n</dict>\n</plist>\n";
}

fs::path system_program(const char* name) {
  auto found = platform::find_program(name);
  if (!found.ok()) throw std::runtime_error(std::string("no ") + name + " on the search path");
  return *found;
}

}  // namespace

FakeAppBundle::FakeAppBundle(const fs::path& root) : app_(root / "Apps/Zuvo Local Test.app"), home_(root / "home") {
  fs::create_directories(macos());
  fs::create_directories(resources());
  fs::create_directories(home_);
  place_program(ZUVO_PELLAN_PATH, pellan());
  place_program(macos_standin("kadrel"), kadrel());
  write_text(contents() / "Info.plist", property_list("CFBundleIdentifier", "local.zuvo.test"));
  write_text(contents() / "Helpers/sparkle.app/Contents/Frameworks/Sparkle.framework/Resources/Info.plist",
             property_list("CFBundleShortVersionString", "2.10.0"));
}

void FakeAppBundle::write_update_config(std::string_view json) const {
  write_text(resources() / "update-config.json", json);
}

void FakeAppBundle::use_engine(const fs::path& engine) const {
  place_program(engine, kadrel());
  fs::create_symlink(system_program("ffmpeg"), macos() / "ffmpeg");
  fs::create_symlink(system_program("ffprobe"), macos() / "ffprobe");
  // Start-up runs only ffmpeg and ffprobe with "-version".
  write_stub_program(macos() / "whisper-cli", "exit 0");
}

}  // namespace zuvo::testing
