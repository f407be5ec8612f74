// A file-backed stand-in for the Mach bootstrap namespaces, for tests of the
// update install in this process and of the built pellan (a build configured
// with the stand-in folder uses it in place of the Mach calls). Under the fake
// HOME, "macos-standin-bootstrap/0" is the process's own namespace, "1" its
// parent and so on; the highest level present is the root. In a level:
// - a file named after a service registers it; empty it stays, else it holds
//   the Unix time in milliseconds from which the name is gone;
// - "lookup-code" holds the code every lookup there returns instead;
// - "parent-code" the code of asking for its parent.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "installer_readiness/bootstrap_namespaces.h"

namespace zuvo::standins {

inline constexpr std::string_view kBootstrapStandinFolder = "macos-standin-bootstrap";

class FileBootstrapNamespaces final : public BootstrapNamespaces {
 public:
  // The levels under `root` (HOME joined with kBootstrapStandinFolder).
  explicit FileBootstrapNamespaces(std::filesystem::path root) : root_(std::move(root)) {}

  Result<Port> task_namespace() override;
  Code look_up(Port space, const std::string& name, Port& service) override;
  Code parent(Port space, Port& parent) override;
  Code deallocate(Port port) override;

 private:
  std::optional<std::filesystem::path> level_folder(Port space) const;

  std::filesystem::path root_;
  Port next_service_ = 1000;
};

// Reads HOME when the check starts, as the built program's services do.
std::shared_ptr<BootstrapNamespaces> file_bootstrap_namespaces_under_home();

// Test helpers: the folder of one level, and a name registered there (gone from
// `removed_at_unix_ms` when given).
std::filesystem::path bootstrap_level_folder(const std::filesystem::path& home, int level);
void register_bootstrap_name(const std::filesystem::path& home, int level, std::string_view name,
                             std::optional<std::int64_t> removed_at_unix_ms = std::nullopt);

}  // namespace zuvo::standins
