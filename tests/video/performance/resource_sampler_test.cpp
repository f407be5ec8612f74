/*
 * Tests how resource samples reach a report, first with passes made by hand at invented instants,
 * then with the report's own thread on short timings. While no event runs, a pass only refreshes
 * the latest sample; while one runs, the sample is kept, and now and then a pass also writes the
 * file. The tests therefore compare three places: the latest sample, the snapshot in memory and
 * the file on disk.
 */
#include "video/performance/resource_sampler.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/eventually.h"
#include "video/performance/report_fixture.h"

namespace zuvo {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::ReportFixture;

// A sampler on the report's own clock, driven pass by pass at chosen moments.
struct DrivenSampler {
  // The start instant is read from the report, so the report must be declared before it; the
  // sampler needs both and is built last, in the body. The time of the report's own first sample
  // is passed in as the point from which the first CPU interval is measured.
  explicit DrivenSampler(const ReportFixture& f) : report(f.start()), start(report->start_instant()) {
    sampler.emplace(report, HostProbe(f.stats), start, report->latest_sample().at_seconds, SamplerTiming{2s, 10s},
                    start);
  }
  // Nothing waits here: the pass is told what time it is, so 24 s of sampling take no real time.
  std::optional<SampleRecording> pass_at(std::chrono::milliseconds since_start) {
    return sampler->pass(start + since_start);
  }

  std::shared_ptr<PerformanceReport> report;
  ResourceSampler::Clock::time_point start;
  std::optional<ResourceSampler> sampler;
};

TEST(ResourceSamplerTest, IdlePassesOnlyReplaceTheLatestSample) {
  ReportFixture f;
  DrivenSampler d(f);
  const std::string written = testing::read_file(d.report->path());
  const double first_at = d.report->latest_sample().at_seconds;

  EXPECT_EQ(d.pass_at(2000ms), SampleRecording::idle);
  ResourceSample latest = d.report->latest_sample();
  EXPECT_DOUBLE_EQ(latest.at_seconds, 2.0);
  // The first interval runs from the sample taken at the report's start, not from zero.
  EXPECT_DOUBLE_EQ(*latest.cpu_interval_seconds, 2.0 - first_at);
  EXPECT_TRUE(latest.system_cpu_percent.has_value());

  EXPECT_EQ(d.pass_at(12000ms), SampleRecording::idle);  // a checkpoint would be due, but nothing runs
  latest = d.report->latest_sample();
  // From 2 s to 12 s: an idle pass still moves the point from which the next interval is measured.
  EXPECT_DOUBLE_EQ(*latest.cpu_interval_seconds, 10.0);
  EXPECT_TRUE(d.report->snapshot().resource_samples.empty());
  // Idle passes do not advance the session's elapsed time either; with an event running, the next
  // test sees it reach 24 s.
  EXPECT_EQ(d.report->snapshot().elapsed_session_seconds, 0.0);
  EXPECT_EQ(testing::read_file(d.report->path()), written);
}

TEST(ResourceSamplerTest, ALongEventGetsSamplesAndBoundedCheckpoints) {
  ReportFixture f;
  DrivenSampler d(f);
  const auto id = begin_stage_event(*d.report, PerformanceStage::cut_render);
  int checkpoints = 0;
  // Twelve passes, at 2, 4, and so on up to 24 s.
  for (int second = 2; second <= 24; second += 2) {
    const auto recorded = d.pass_at(std::chrono::seconds(second));
    ASSERT_TRUE(recorded);
    EXPECT_NE(*recorded, SampleRecording::idle);
    checkpoints += *recorded == SampleRecording::checkpointed;
  }
  // Due at 10 s and 20 s after the thread's start.
  EXPECT_EQ(checkpoints, 2);
  // The snapshot holds all twelve samples, while those at 22 and 24 s are not in the file yet.
  const auto content = d.report->snapshot();
  EXPECT_EQ(content.resource_samples.size(), 12u);
  EXPECT_EQ(content.events[id].resource_sample_count, 12u);
  EXPECT_EQ(content.elapsed_session_seconds, 24.0);
  // The checkpoint at 20 s wrote the ten samples taken by then.
  EXPECT_EQ(ReportFixture::read_report(*d.report)["resource_samples"].size(), 10u);

  finish_stage_event(*d.report, id, StageOutcome::succeeded, 0, "");
  EXPECT_EQ(d.pass_at(26s), SampleRecording::idle);
  EXPECT_EQ(d.report->snapshot().resource_samples.size(), 12u);
}

TEST(ResourceSamplerTest, SamplesCountOnlyForEventsRunningSinceBeforeThem) {
  ReportFixture f;
  DrivenSampler d(f);
  const auto first = begin_stage_event(*d.report, PerformanceStage::transcription);
  // A sample stamped before the event began is kept but not counted for it.
  EXPECT_EQ(d.pass_at(0ms), SampleRecording::appended);
  // Events begin on the real clock, a moment after the start, so samples stamped 2 s and 4 s lie
  // after both beginnings. The first event counts only the one at 2 s, as it ends before the next;
  // the second counts both.
  const auto second = begin_stage_event(*d.report, PerformanceStage::audio_mix);
  EXPECT_EQ(d.pass_at(2s), SampleRecording::appended);
  finish_stage_event(*d.report, first, StageOutcome::succeeded, 0, "");
  EXPECT_EQ(d.pass_at(4s), SampleRecording::appended);

  const auto content = d.report->snapshot();
  EXPECT_EQ(content.resource_samples.size(), 3u);
  EXPECT_EQ(content.events[first].resource_sample_count, 1u);
  EXPECT_EQ(content.events[second].resource_sample_count, 2u);
}

TEST(ResourceSamplerTest, StopsOnceTheReportIsGone) {
  ReportFixture f;
  DrivenSampler d(f);
  // This drops the test's only owning pointer. The pass can notice the loss only because the
  // sampler does not keep the report alive itself.
  d.report.reset();
  EXPECT_FALSE(d.pass_at(2s).has_value());
}

// Linux lists a process's threads under /proc/self/task, with each name in comm. The kernel keeps
// at most 15 characters of a name, and this one has 14, so it is compared whole. A thread that
// ends during the walk yields an empty name and does not match.
bool sampler_thread_is_running() {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name == "zuvo-resources") return true;
  }
  return false;
}

TEST(ResourceSamplerTest, TheThreadSamplesCheckpointsAndEndsWithTheReport) {
  ReportFixture f;
  auto options = f.options();
  options.sampler_timing = SamplerTiming{20ms, 200ms};
  // The weak pointer is taken before the fixture gives up its own pointer. If the fixture kept
  // one, the statistics would never expire and the last check could not pass.
  std::weak_ptr<testing::FakeHostStats> stats = f.stats;
  options.host_stats = std::move(f.stats);
  auto report = f.start_with(std::move(options));
  ASSERT_TRUE(report);
  // The thread names itself once it runs, which may be after the start returns.
  EXPECT_TRUE(eventually(sampler_thread_is_running));

  const std::string initial = testing::read_file(report->path());
  const double first_at = report->latest_sample().at_seconds;
  // A tenth of a second spans about five 20 ms intervals, so the thread has sampled repeatedly
  // before the idle state is checked.
  ASSERT_TRUE(eventually([&] { return report->latest_sample().at_seconds > first_at + 0.1; }));
  EXPECT_TRUE(report->snapshot().resource_samples.empty());
  EXPECT_EQ(testing::read_file(report->path()), initial);

  const auto id = begin_stage_event(*report, PerformanceStage::speech_render);
  // Nothing but the sampler writes while the event runs.
  ASSERT_TRUE(eventually([&] { return !ReportFixture::read_report(*report)["resource_samples"].empty(); }));
  finish_stage_event(*report, id, StageOutcome::succeeded, 0, "");
  EXPECT_GT(report->snapshot().events[id].resource_sample_count, 0u);

  report.reset();
  // The thread drops its probe, and with it the statistics source, when it ends.
  EXPECT_TRUE(eventually([&] { return stats.expired(); }));
}

}  // namespace
}  // namespace zuvo
