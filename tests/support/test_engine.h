// A complete engine context over a test workspace, built the way start-up
// builds it (tools from the search path, a real performance report), with the
// runtime that its shared handles belong to.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>

#include "base/async.h"
#include "video/engine/engine_context.h"
#include "video/performance/performance_report.h"

namespace zuvo::testing {

class TestEngine {
 public:
  explicit TestEngine(const std::filesystem::path& workspace_root, EngineContextOptions options = {}) {
    auto built = runtime_.block_on(build_engine_context(workspace_root, std::nullopt, std::move(options)));
    if (!built.ok()) throw std::runtime_error("cannot build the engine context: " + built.error().single_line());
    context_.emplace(std::move(built).value());
  }

  const EngineContext& context() const { return *context_; }

  // How many measured child runs of `stage` the performance report holds.
  std::size_t stage_runs(PerformanceStage stage) const {
    std::size_t runs = 0;
    for (const auto& event : context_->performance->snapshot().events) runs += event.stage == stage;
    return runs;
  }

  template <class T>
  T run(Task<T> task) {
    return runtime_.block_on(std::move(task));
  }

 private:
  Runtime runtime_{2};
  // Declared after the runtime: its handles are dropped while the runtime still exists.
  std::optional<EngineContext> context_;
};

}  // namespace zuvo::testing
