/*
 * Polls until none of three service names derived from a bundle identifier is registered, or until
 * the time is up. Each round of check_installer_services_absent runs name_registered for the
 * names, which climbs from the task's namespace to the root while NamespaceWalk gives back the
 * ports obtained on the way. A name counts as absent only when each namespace up to the root
 * answered that it is unknown; any other answer is an error and ends the check.
 */
#include "installer_readiness/installer_readiness.h"

#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

namespace zuvo {
namespace {

using Port = BootstrapNamespaces::Port;
using Code = BootstrapNamespaces::Code;

bool valid_bundle_identifier(std::string_view identifier) {
  if (identifier.empty() || identifier.size() > 255) return false;
  for (const char c : identifier) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '-' && c != '.') return false;
  }
  return true;
}

Error lookup_failed(Code code) {
  return Error("Installer registration lookup failed: " + std::to_string(code) + "; not proof of inactivity");
}

// The code can be 0 here, when the parent call succeeded but gave the null port.
Error namespace_uninspectable(Code code) {
  return Error("Cannot inspect installer system namespace: " + std::to_string(code));
}

// A namespace port this walk obtained and must give back; the task's own is only borrowed.
class NamespaceWalk {
 public:
  NamespaceWalk(BootstrapNamespaces& namespaces, Port task) : namespaces_(namespaces), current_(task) {}
  // A copy would release the same port a second time.
  NamespaceWalk(const NamespaceWalk&) = delete;
  NamespaceWalk& operator=(const NamespaceWalk&) = delete;
  ~NamespaceWalk() { release_current(); }

  Port current() const { return current_; }

  // The parent must be obtained before this call, because the namespace it was asked from is given
  // back here first.
  void move_to(Port parent) {
    release_current();
    current_ = parent;
    owned_ = true;
  }

 private:
  // A failed release of a namespace port changes nothing the check decides.
  void release_current() {
    if (owned_) (void)namespaces_.deallocate(current_);
    owned_ = false;
  }

  BootstrapNamespaces& namespaces_;
  Port current_;
  bool owned_ = false;
};

Result<bool> name_registered(BootstrapNamespaces& namespaces, Port task, const std::string& name) {
  NamespaceWalk walk(namespaces, task);
  for (int parents = 0;; ++parents) {
    Port service = 0;
    const Code looked = namespaces.look_up(walk.current(), name, service);
    if (looked == BootstrapNamespaces::kSuccess) {
      if (service == 0) return Error("Installer lookup returned a null service port");
      // Only the existence of the service matters, so its send right is returned at once; kept, it
      // would leak one right per poll.
      if (const Code released = namespaces.deallocate(service); released != BootstrapNamespaces::kSuccess) {
        return Error("Cannot release installer service right: " + std::to_string(released));
      }
      return true;
    }
    if (looked != BootstrapNamespaces::kUnknownService) return lookup_failed(looked);

    Port parent = 0;
    const Code asked = namespaces.parent(walk.current(), parent);
    if (asked != BootstrapNamespaces::kSuccess || parent == 0) return namespace_uninspectable(asked);
    // Asking for the parent yields a right of its own even when the port is the same, so it is
    // released here separately from the one the walk may hold.
    if (parent == walk.current()) {
      // The root: searched already, and the name is not there.
      (void)namespaces.deallocate(parent);
      return false;
    }
    walk.move_to(parent);
    // With a bound of 31, moves 1 to 31 are followed by a search and move 32 fails. The walk
    // already owns the new port by then, so its destructor releases it.
    if (parents + 1 > kMaxParentNamespaces) {
      return Error("Installer bootstrap hierarchy exceeded bound; inactivity unproved");
    }
  }
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

std::string seconds_with_three_decimals(std::chrono::nanoseconds elapsed) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", std::chrono::duration<double>(elapsed).count());
  return text;
}

}  // namespace

ReadinessClock system_readiness_clock() {
  return ReadinessClock{
      [] { return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()); },
      [](std::chrono::nanoseconds pause) { std::this_thread::sleep_for(pause); }};
}

std::array<std::string, 3> installer_service_names(std::string_view bundle_identifier) {
  std::array<std::string, 3> names;
  const std::array<std::string_view, 3> suffixes = {"-spks", "-spki", "-spkp"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string name = std::string(bundle_identifier) + std::string(suffixes[i]);
    // Cut from the front because the suffix tells the three names apart: 255 bytes plus 5 make
    // 260, so the first 133 go.
    if (name.size() > kMaxServiceNameBytes) name.erase(0, name.size() - kMaxServiceNameBytes);
    names[i] = std::move(name);
  }
  return names;
}

Status check_installer_services_absent(std::string_view bundle_identifier, BootstrapNamespaces& namespaces,
                                       const ReadinessClock& clock, std::ostream& out) {
  if (!valid_bundle_identifier(bundle_identifier)) {
    return Error("Invalid bundle identifier for installer readiness", ErrorKind::invalid_input);
  }
  const auto names = installer_service_names(bundle_identifier);
  const auto start = clock.now();
  // Fetched once and borrowed by the walks of all rounds.
  const Port task = ZUVO_TRY(namespaces.task_namespace());
  while (true) {
    std::vector<std::string> registered;
    for (const auto& name : names) {
      // The remaining names are looked up even after a hit, so the timeout message can list all
      // that are still registered.
      if (ZUVO_TRY(name_registered(namespaces, task, name))) registered.push_back(name);
    }
    const auto elapsed = clock.now() - start;
    // Tested before the time limit, so a round that finds nothing succeeds even if it ended past
    // 30 seconds.
    if (registered.empty()) {
      out << "Zuvo updater: installer services absent (" << seconds_with_three_decimals(elapsed) << "s)\n";
      out.flush();
      return {};
    }
    if (elapsed >= kInstallerServicesWait) {
      return Error("Installer services still registered: " + joined(registered) +
                       ". Recovery remains pending; no processes stopped",
                   ErrorKind::timed_out);
    }
    // The last pause is trimmed to the time left: at 29.99 seconds it asks for 10 ms instead of
    // 25, and one more round follows. Elapsed is below the limit here, so the pause is positive.
    clock.sleep_for(std::min<std::chrono::nanoseconds>(kInstallerServicesPause, kInstallerServicesWait - elapsed));
  }
}

}  // namespace zuvo
