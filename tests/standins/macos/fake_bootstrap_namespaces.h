// In-memory Mach bootstrap namespaces on a virtual clock, for unit tests of the
// installer-readiness check: the 30-second cases run at once. Level 0 is the
// task's own namespace, the last level the root (its own parent). Every port
// handed out is tracked until it is released, so a test sees any leak.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "installer_readiness/bootstrap_namespaces.h"
#include "installer_readiness/installer_readiness.h"

namespace zuvo::standins {

class FakeBootstrapNamespaces final : public BootstrapNamespaces {
 public:
  explicit FakeBootstrapNamespaces(int levels = 2) : levels_(levels) {}

  // Registered from the start, gone from `removed_at` of virtual time when given.
  void register_name(int level, const std::string& name, std::optional<std::chrono::milliseconds> removed_at = {}) {
    names_[{level, name}] = removed_at;
  }
  // Injected answers.
  void fail_lookups(int level, Code code) { lookup_codes_[level] = code; }
  void fail_parent(int level, Code code) { parent_codes_[level] = code; }
  void give_null_parent(int level) { null_parents_.insert(level); }
  void give_null_service_ports() { null_services_ = true; }
  void fail_service_release(Code code) { service_release_code_ = code; }

  ReadinessClock clock() {
    return ReadinessClock{[this] { return now_; }, [this](std::chrono::nanoseconds pause) {
                            ++sleeps_;
                            now_ += pause;
                          }};
  }

  std::chrono::nanoseconds now() const { return now_; }
  int sleeps() const { return sleeps_; }
  const std::vector<std::string>& looked_up() const { return looked_up_; }
  // Ports handed out and never released.
  std::size_t ports_held() const { return held_.size(); }

  Result<Port> task_namespace() override { return port_of(0); }

  Code look_up(Port space, const std::string& name, Port& service) override {
    looked_up_.push_back(name);
    const int level = level_of(space);
    if (const auto code = lookup_codes_.find(level); code != lookup_codes_.end()) return code->second;
    const auto found = names_.find({level, name});
    if (found == names_.end() || (found->second && now_ >= *found->second)) return kUnknownService;
    service = null_services_ ? 0 : hand_out(next_service_++);
    return kSuccess;
  }

  Code parent(Port space, Port& parent) override {
    const int level = level_of(space);
    if (const auto code = parent_codes_.find(level); code != parent_codes_.end()) return code->second;
    if (null_parents_.contains(level)) {
      parent = 0;
      return kSuccess;
    }
    parent = hand_out(port_of(level + 1 < levels_ ? level + 1 : level));
    return kSuccess;
  }

  Code deallocate(Port port) override {
    if (port >= kFirstService && service_release_code_ != kSuccess) return service_release_code_;
    const auto held = held_.find(port);
    if (held == held_.end()) return 15;  // KERN_INVALID_NAME: released twice or never handed out
    held_.erase(held);
    return kSuccess;
  }

 private:
  static constexpr Port kFirstNamespace = 100;
  static constexpr Port kFirstService = 5000;

  static Port port_of(int level) { return kFirstNamespace + static_cast<Port>(level); }
  static int level_of(Port port) { return static_cast<int>(port - kFirstNamespace); }
  Port hand_out(Port port) {
    held_.insert(port);
    return port;
  }

  int levels_;
  std::map<std::pair<int, std::string>, std::optional<std::chrono::milliseconds>> names_;
  std::map<int, Code> lookup_codes_;
  std::map<int, Code> parent_codes_;
  std::set<int> null_parents_;
  bool null_services_ = false;
  Code service_release_code_ = kSuccess;
  std::multiset<Port> held_;
  Port next_service_ = kFirstService;
  std::chrono::nanoseconds now_{0};
  int sleeps_ = 0;
  std::vector<std::string> looked_up_;
};

}  // namespace zuvo::standins
