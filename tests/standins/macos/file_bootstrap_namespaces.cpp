/*
 * Answers bootstrap namespace calls from folders on disk: a numbered folder is one level, and a
 * file in it is a registered name or a forced return code. Folder contents are read anew on each
 * call, so a test can change the next answer from another process. The HOME-based wrapper builds
 * its file-backed object in task_namespace, and until that has succeeded its other calls return an
 * error code. The helpers at the end write the layout that the lookups read.
 */
#include "standins/macos/file_bootstrap_namespaces.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace zuvo::standins {
namespace {

namespace fs = std::filesystem;

// Ports of namespaces are their level plus one, so 0 stays the null port.
constexpr BootstrapNamespaces::Port kFirstServicePort = 1000;

// Nullopt means the file could not be opened, while an empty file gives an empty string; look_up
// needs the difference, since an empty file is a name that stays.
std::optional<std::string> read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Parsing stops at the first character that is no digit, so "1102\n" gives 1102. An empty,
// non-numeric or overflowing file counts as no number, just like a missing one.
std::optional<long long> read_number(const fs::path& path) {
  const auto text = read_text(path);
  if (!text) return std::nullopt;
  long long value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc()) return std::nullopt;
  return value;
}

long long now_unix_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Reads HOME at the start of each check.
class HomeBootstrapNamespaces final : public BootstrapNamespaces {
 public:
  static constexpr Code kNotStarted = 0x10000003;  // MACH_SEND_INVALID_DEST

  Result<Port> task_namespace() override {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
      return Error("HOME is required by the bootstrap namespace stand-in", ErrorKind::not_found);
    }
    // Each start builds a new object, so a changed HOME takes effect and service ports count from
    // 1000 again.
    inner_ = std::make_unique<FileBootstrapNamespaces>(fs::path(home) / kBootstrapStandinFolder);
    return inner_->task_namespace();
  }
  Code look_up(Port space, const std::string& name, Port& service) override {
    return inner_ ? inner_->look_up(space, name, service) : kNotStarted;
  }
  Code parent(Port space, Port& parent) override { return inner_ ? inner_->parent(space, parent) : kNotStarted; }
  Code deallocate(Port port) override { return inner_ ? inner_->deallocate(port) : kNotStarted; }

 private:
  std::unique_ptr<FileBootstrapNamespaces> inner_;
};

}  // namespace

// Port 1 maps to folder "0" and port 3 to "2"; the null port and service ports have no folder.
std::optional<fs::path> FileBootstrapNamespaces::level_folder(Port space) const {
  if (space == 0 || space >= kFirstServicePort) return std::nullopt;
  return root_ / std::to_string(space - 1);
}

Result<BootstrapNamespaces::Port> FileBootstrapNamespaces::task_namespace() { return Port{1}; }

BootstrapNamespaces::Code FileBootstrapNamespaces::look_up(Port space, const std::string& name, Port& service) {
  service = 0;
  const auto folder = level_folder(space);
  if (!folder) return 0x10000003;  // MACH_SEND_INVALID_DEST
  // A forced code wins over any registered name and leaves `service` at 0.
  if (const auto code = read_number(*folder / "lookup-code")) return static_cast<Code>(*code);
  const auto entry = read_text(*folder / name);
  if (!entry) return kUnknownService;
  // Text that does not parse as a number leaves the name registered.
  if (!entry->empty()) {
    const auto removed_at = read_number(*folder / name);
    if (removed_at && now_unix_ms() >= *removed_at) return kUnknownService;
  }
  service = next_service_++;
  return kSuccess;
}

BootstrapNamespaces::Code FileBootstrapNamespaces::parent(Port space, Port& parent) {
  parent = 0;
  const auto folder = level_folder(space);
  if (!folder) return 0x10000003;
  if (const auto code = read_number(*folder / "parent-code")) return static_cast<Code>(*code);
  // Port `space` is level `space - 1`, so the folder named `space` is the next level up: from port
  // 1, an existing "1" gives port 2, otherwise port 1 comes back as its own parent. The error
  // argument keeps is_directory from throwing.
  std::error_code error;
  // The root is the highest level present, or the process's own when none is.
  parent = fs::is_directory(root_ / std::to_string(space), error) ? space + 1 : space;
  return kSuccess;
}

BootstrapNamespaces::Code FileBootstrapNamespaces::deallocate(Port) { return kSuccess; }

std::shared_ptr<BootstrapNamespaces> file_bootstrap_namespaces_under_home() {
  return std::make_shared<HomeBootstrapNamespaces>();
}

fs::path bootstrap_level_folder(const fs::path& home, int level) {
  return home / kBootstrapStandinFolder / std::to_string(level);
}

void register_bootstrap_name(const fs::path& home, int level, std::string_view name,
                             std::optional<std::int64_t> removed_at_unix_ms) {
  // Creating the folder also makes the level exist for parent(), which climbs one level at a time
  // and stops at the first gap.
  const auto folder = bootstrap_level_folder(home, level);
  fs::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  if (removed_at_unix_ms) out << *removed_at_unix_ms;
  if (!out) throw std::runtime_error("cannot register " + std::string(name));
}

}  // namespace zuvo::standins
