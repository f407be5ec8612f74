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
  // The old name has to go first: neither the hard link nor the copy replaces an existing file.
  // Removing it also leaves the program it was linked to untouched. A missing target is no error.
  fs::remove(target);
  std::error_code linked;
  // canonical resolves links in the source, so the new name refers to the program itself. A hard
  // link cannot cross file systems; that failure lands in `linked` and a copy is made instead,
  // which throws if it fails too.
  fs::create_hard_link(fs::canonical(program), target, linked);
  if (linked) fs::copy_file(fs::canonical(program), target);
}

void write_text(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Key and value go in unescaped, so they must hold no XML markup characters such as "&" or "<".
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
  write_sparkle_version("2.10.0");
  // Writing the framework's Info.plist made only the Contents/Frameworks branch of sparkle.app;
  // the MacOS folder of the tool is still needed.
  fs::create_directories(sparkle().parent_path());
  place_program(macos_standin("sparkle"), sparkle());
  write_codesign_state(true, "0123456789abcdef0123456789abcdef01234567");
}

fs::path FakeAppBundle::sparkle() const { return contents() / "Helpers/sparkle.app/Contents/MacOS/sparkle"; }

fs::path FakeAppBundle::sparkle_info_plist() const {
  return contents() / "Helpers/sparkle.app/Contents/Frameworks/Sparkle.framework/Resources/Info.plist";
}

fs::path FakeAppBundle::codesign_state() const { return app_ / standins::kCodesignStateUnderApp; }

std::string FakeAppBundle::update_config_json(std::uint64_t build) {
  // `build` appears twice, as a number and in the version text: 7 gives "build":7 and
  // "display_version":"1.0.7".
  return R"({"feed_url":")" + std::string(kLoopbackFeed) +
         R"(","public_key":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=","build":)" + std::to_string(build) +
         R"(,"display_version":"1.0.)" + std::to_string(build) + R"(","local_test":true})";
}

// The first line is the verdict and the rest is the printed text. A reader that looked for
// "CDHash" anywhere in a line would stop at "CandidateCDHash" and miss `cdhash`, which stands only
// on the line that begins with "CDHash=".
std::string FakeAppBundle::codesign_state_text(bool valid, std::string_view cdhash) {
  // As codesign prints it, in CRLF lines, with a hash line of another kind before the identity.
  return std::string(valid ? "valid" : "invalid") +
         "\nExecutable=/Applications/Zuvo Local Test.app/Contents/MacOS/pellan\r\nIdentifier=local.zuvo.test\r\n"
         "Hash choices=sha256\r\nCandidateCDHash sha256=ffff\r\nCDHash=" +
         std::string(cdhash) + "\r\nSignature size=9000\r\n";
}

void FakeAppBundle::write_codesign_state(bool valid, std::string_view cdhash) const {
  write_text(codesign_state(), codesign_state_text(valid, cdhash));
}

void FakeAppBundle::write_sparkle_version(std::string_view version) const {
  write_text(sparkle_info_plist(), property_list("CFBundleShortVersionString", version));
}

void FakeAppBundle::write_update_config(std::string_view json) const {
  write_text(resources() / "update-config.json", json);
}

void FakeAppBundle::use_engine(const fs::path& engine) const {
  place_program(engine, kadrel());
  // create_symlink throws when the name exists, so use_engine works once per bundle.
  fs::create_symlink(system_program("ffmpeg"), macos() / "ffmpeg");
  fs::create_symlink(system_program("ffprobe"), macos() / "ffprobe");
  // Start-up runs only ffmpeg and ffprobe with "-version".
  write_stub_program(macos() / "whisper-cli", "exit 0");
}

}  // namespace zuvo::testing
