// A workspace with an artifacts folder, and a report started in it on fake
// host statistics, a stand-in sysctl and a small stand-in executable.
#pragma once

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "base/json.h"
#include "support/temp_workspace.h"
#include "video/performance/fake_host_stats.h"

namespace zuvo::testing {

class ReportFixture {
 public:
  ReportFixture() {
    std::filesystem::create_directories(artifacts);
    // macOS's sysctl cannot be had here; this one answers the two keys the report asks for.
    sysctl = workspace.write("bin/sysctl",
                             "#!/bin/sh\n"
                             "case \"$2\" in\n"
                             "  machdep.cpu.brand_string) printf '  Apple M2 Pro \\n' ;;\n"
                             "  hw.memsize) printf '+17179869184\\n' ;;\n"
                             "  *) exit 1 ;;\n"
                             "esac\n");
    // The script is launched as a program, so it needs the execute bit.
    std::filesystem::permissions(sysctl, std::filesystem::perms::owner_all);
    engine = workspace.write("bin/engine", "engine bytes");
  }

  ReportStartOptions options() const {
    ReportStartOptions out;
    out.sysctl_program = sysctl;
    out.host_stats = stats;
    out.locate_executable = [path = engine]() -> Result<std::filesystem::path> { return path; };
    out.sampler_timing = dormant_sampler();
    return out;
  }

  std::shared_ptr<PerformanceReport> start() const { return start_with(options()); }

  std::shared_ptr<PerformanceReport> start_with(ReportStartOptions start_options,
                                                std::filesystem::path ffmpeg = "ffmpeg") const {
    auto report = start_report_blocking(artifacts, std::move(start_options), std::move(ffmpeg));
    if (!report.ok()) {
      // ADD_FAILURE does not end the test, so the caller gets null and must check it before use.
      ADD_FAILURE() << report.error().single_line();
      return nullptr;
    }
    return std::move(report).value();
  }

  static OrderedJson read_report(const PerformanceReport& report) {
    return OrderedJson::parse(read_file(report.path()));
  }

  std::vector<std::string> artifact_names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(artifacts)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // Members are initialized in declaration order, and the artifacts path is made from the
  // workspace, so the workspace stays first.
  TempWorkspace workspace;
  std::filesystem::path artifacts = workspace.path(".marlet/artifacts");
  std::filesystem::path sysctl;
  std::filesystem::path engine;
  std::shared_ptr<FakeHostStats> stats = std::make_shared<FakeHostStats>();
};

}  // namespace zuvo::testing
