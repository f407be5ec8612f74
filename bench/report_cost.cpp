// What the performance report costs in a long session, and what a measured child
// run adds to the child's own time.
//
//   zuvo_bench report-cost [PAIRS] [RUNS]
//
// First PAIRS (2000) begin+finish pairs of stage events on one report, a host
// sample appended every tenth pair and a checkpoint every fifth sample, as the
// sampler does in a 10 s period of short runs; the cost of each rewrite is taken
// near 100, 1,000 and PAIRS events, beside what writing the same bytes alone
// (by the exchange and by a plain rename) and formatting the whole content would
// cost there. Then RUNS (300) runs of /bin/true through platform::run_child
// and as many through run_timed_child, alternating, on a fresh report.
#include <sched.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/record.h"
#include "platform/files.h"
#include "video/child_runs/timed_child.h"
#include "video/performance/report_start.h"

namespace zuvo::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kSampleEveryPairs = 10;
constexpr std::size_t kCheckpointEverySamples = 5;
constexpr std::size_t kWindowPairs = 10;

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// CPU time, which a busy machine disturbs far less than the time on the clock.
double cpu_ms(clockid_t clock) {
  timespec now{};
  ::clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}
double thread_cpu_ms() { return cpu_ms(CLOCK_THREAD_CPUTIME_ID); }
double process_cpu_ms() { return cpu_ms(CLOCK_PROCESS_CPUTIME_ID); }

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double mean(const std::vector<double>& values) {
  double sum = 0;
  for (const double v : values) sum += v;
  return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

std::string load_average() {
  std::string line;
  std::getline(std::ifstream("/proc/loadavg"), line);
  return line;
}

std::string allowed_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return "?";
  std::string out;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &set)) continue;
    if (!out.empty()) out += ',';
    out += std::to_string(cpu);
  }
  return out;
}

// A fresh artifacts folder under the system's temporary folder; removed by the caller.
fs::path make_scratch() {
  std::string name = (fs::temp_directory_path() / "zuvo-bench-XXXXXX").string();
  if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder");
  fs::create_directories(fs::path(name) / "artifacts");
  return name;
}

std::shared_ptr<PerformanceReport> start_report(Runtime& runtime, const fs::path& scratch) {
  ReportStartOptions options;
  // The bench appends samples itself, at a known rate.
  options.sampler_timing = SamplerTiming{std::chrono::hours(24), std::chrono::hours(24)};
  auto facts = runtime.block_on(gather_host_facts(options));
  facts.ffmpeg_version = ffmpeg_version_from_check(runtime.block_on(check_required_tool_keeping_output("ffmpeg")));
  auto started = runtime.block_on(start_performance_report(scratch / "artifacts", ToolSource::development_path,
                                                           std::move(facts), std::move(options)));
  if (!started.ok()) throw std::runtime_error("cannot start the report: " + started.error().single_line());
  return std::move(started).value();
}

// About what an FFmpeg render leaves on standard error.
std::string render_stderr() {
  std::string out;
  for (int i = 0; i < 24; ++i) {
    out += "frame=  " + std::to_string(i * 25) + " fps=250 q=28.0 size=     512kB time=00:00:0" +
           std::to_string(i % 10) + ".00 bitrate= 800.0kbits/s speed=9.9x\n";
  }
  return out;
}

void measure_rewrites(std::size_t pairs) {
  Runtime runtime(1);
  const fs::path scratch = make_scratch();
  auto report = start_report(runtime, scratch);
  const std::string stderr_bytes = render_stderr();
  const std::vector<std::size_t> marks = {100, 1000, pairs};

  std::vector<double> rewrite_ms, rewrite_cpu_ms;
  std::size_t samples = 0;
  const auto began = Clock::now();
  Clock::duration aside{};
  std::size_t next_mark = 0;
  std::printf("report: %zu begin+finish pairs, a sample every %zu pairs, a checkpoint every %zu samples\n", pairs,
              kSampleEveryPairs, kCheckpointEverySamples);
  for (std::size_t pair = 1; pair <= pairs; ++pair) {
    const double c0 = thread_cpu_ms();
    const auto t0 = Clock::now();
    const auto id = begin_stage_event(*report, PerformanceStage::audio_tagging);
    const auto t1 = Clock::now();
    const double c1 = thread_cpu_ms();
    if (pair % kSampleEveryPairs == 0) {
      ResourceSample sample = report->latest_sample();
      sample.at_seconds = seconds_between(report->start_instant(), Clock::now());
      ++samples;
      record_resource_sample(*report, sample, samples % kCheckpointEverySamples == 0);
    }
    const double c2 = thread_cpu_ms();
    const auto t2 = Clock::now();
    finish_stage_event(*report, id, StageOutcome::succeeded, 0, stderr_bytes);
    const auto t3 = Clock::now();
    const double c3 = thread_cpu_ms();
    rewrite_ms.push_back(ms_between(t0, t1));
    rewrite_ms.push_back(ms_between(t2, t3));
    rewrite_cpu_ms.push_back(c1 - c0);
    rewrite_cpu_ms.push_back(c3 - c2);

    if (next_mark < marks.size() && pair == marks[next_mark]) {
      ++next_mark;
      const auto aside_from = Clock::now();
      const auto last = [](const std::vector<double>& all) {
        return std::vector<double>(all.end() - static_cast<std::ptrdiff_t>(2 * kWindowPairs), all.end());
      };
      const std::vector<double> window = last(rewrite_ms);
      const std::vector<double> window_cpu = last(rewrite_cpu_ms);
      // The old way: the whole content formatted for every rewrite.
      const PerformanceReportContent content = report->snapshot();
      const auto f0 = Clock::now();
      const std::string whole = to_pretty_json(write_record(content));
      const auto f1 = Clock::now();
      std::ifstream file(report->path(), std::ios::binary);
      const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      if (written != whole) std::printf("  MISMATCH: the file differs from the whole content formatted\n");
      // The floor: the same bytes written and moved into place, without any of the report's work.
      // And the same with a plain replacing rename, which the file system follows with a flush.
      std::vector<double> floor_ms, floor_cpu_ms, rename_ms;
      for (const bool plain_rename : {false, true}) {
        platform::force_exchange_unsupported(plain_rename);
        for (std::size_t i = 0; i < 2 * kWindowPairs; ++i) {
          const double wc0 = thread_cpu_ms();
          const auto w0 = Clock::now();
          if (!write_performance_report(scratch / "artifacts" / "floor.json", whole).ok()) {
            throw std::runtime_error("cannot write the floor file");
          }
          (plain_rename ? rename_ms : floor_ms).push_back(ms_between(w0, Clock::now()));
          if (!plain_rename) floor_cpu_ms.push_back(thread_cpu_ms() - wc0);
        }
      }
      platform::force_exchange_unsupported(false);
      std::printf(
          "  at %5zu events: rewrite median %.3f ms (CPU %.3f ms), max %.3f ms (last %zu begins and finishes);\n"
          "                   file %.0f KB, whose bytes alone take %.3f ms (CPU %.3f ms) to write and move into\n"
          "                   place (median of %zu), %.3f ms by a plain rename; formatting the whole content\n"
          "                   instead: %.3f ms\n",
          pair, median(window), median(window_cpu), *std::max_element(window.begin(), window.end()), window.size(),
          static_cast<double>(written.size()) / 1024.0, median(floor_ms), median(floor_cpu_ms), floor_ms.size(),
          median(rename_ms), ms_between(f0, f1));
      aside += Clock::now() - aside_from;
    }
  }
  std::printf(
      "  whole run: %.3f s for %zu rewrites (mean %.3f ms, CPU %.3f ms), the measurements at the marks left out\n",
      ms_between(began + aside, Clock::now()) / 1000.0, rewrite_ms.size(), mean(rewrite_ms), mean(rewrite_cpu_ms));
  report.reset();
  fs::remove_all(scratch);
}

platform::ChildCommand true_command() {
  platform::ChildCommand command;
  command.program = "/bin/true";
  return command;
}

void measure_runs(std::size_t runs) {
  Runtime runtime(2);
  const fs::path scratch = make_scratch();
  auto report = start_report(runtime, scratch);
  std::vector<double> plain_ms, timed_ms, plain_cpu_ms, timed_cpu_ms;
  for (std::size_t i = 0; i < runs; ++i) {
    // Alternating, so both see the same conditions. The CPU time is the engine's
    // own (all its threads); the child's is not counted.
    const double c0 = process_cpu_ms();
    const auto t0 = Clock::now();
    const auto plain = runtime.block_on(platform::run_child(true_command()));
    const auto t1 = Clock::now();
    const double c1 = process_cpu_ms();
    const auto timed = runtime.block_on(run_timed_child(report, PerformanceStage::inspect, true_command()));
    const auto t2 = Clock::now();
    const double c2 = process_cpu_ms();
    if (!plain.ok() || !timed.ok()) throw std::runtime_error("/bin/true did not run");
    plain_ms.push_back(ms_between(t0, t1));
    timed_ms.push_back(ms_between(t1, t2));
    plain_cpu_ms.push_back(c1 - c0);
    timed_cpu_ms.push_back(c2 - c1);
  }
  std::vector<double> share_ms, share_cpu_ms;
  for (std::size_t i = 0; i < runs; ++i) {
    share_ms.push_back(timed_ms[i] - plain_ms[i]);
    share_cpu_ms.push_back(timed_cpu_ms[i] - plain_cpu_ms[i]);
  }
  double plain_total = 0, timed_total = 0;
  for (std::size_t i = 0; i < runs; ++i) {
    plain_total += plain_ms[i];
    timed_total += timed_ms[i];
  }
  std::printf("measured runs: %zu runs of /bin/true each way, alternating, on a fresh report\n", runs);
  std::printf("  platform::run_child: %.3f s in all, median %.3f ms (engine CPU %.3f ms), mean %.3f ms\n",
              plain_total / 1000.0, median(plain_ms), median(plain_cpu_ms), mean(plain_ms));
  std::printf("  run_timed_child:     %.3f s in all, median %.3f ms (engine CPU %.3f ms), mean %.3f ms\n",
              timed_total / 1000.0, median(timed_ms), median(timed_cpu_ms), mean(timed_ms));
  std::printf(
      "  engine's share per run (timed minus plain): median %.3f ms, mean %.3f ms; in CPU time median %.3f ms, "
      "mean %.3f ms; report file %.0f KB\n",
      median(share_ms), mean(share_ms), median(share_cpu_ms), mean(share_cpu_ms),
      static_cast<double>(fs::file_size(report->path())) / 1024.0);
  report.reset();
  fs::remove_all(scratch);
}

}  // namespace

int run_report_cost(int argc, char** argv) {
  const std::size_t pairs = argc > 0 ? std::stoul(argv[0]) : 2000;
  const std::size_t runs = argc > 1 ? std::stoul(argv[1]) : 300;
  if (pairs < 1000 + kWindowPairs) {
    std::fprintf(stderr, "report-cost: PAIRS must be at least %zu\n", 1000 + kWindowPairs);
    return 2;
  }
  std::printf("cpus allowed: %s; load average before: %s\n", allowed_cpus().c_str(), load_average().c_str());
  try {
    measure_rewrites(pairs);
    measure_runs(runs);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "report-cost: %s\n", failure.what());
    return 1;
  }
  std::printf("load average after: %s\n", load_average().c_str());
  return 0;
}

}  // namespace zuvo::bench
