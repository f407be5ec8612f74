/*
 * Checks how raw host counters become CPU percentages, memory figures and resource samples. A test
 * puts figures into a FakeHostStats, refreshes a HostProbe that shares it, and compares what the
 * probe then holds. CPU figures are differences from an earlier reading, so the order of setting
 * ticks and refreshing matters, as does the time given to each refresh. Those times are offsets
 * from one fixed start, so no test has to sleep. The last tests turn probe figures into samples
 * and a sample into JSON.
 */
#include "video/performance/host_probe.h"

#include <limits>

#include <gtest/gtest.h>

#include "base/json.h"
#include "video/performance/fake_host_stats.h"

namespace zuvo {
namespace {

using namespace std::chrono_literals;
using testing::FakeHostStats;
using Ticks = platform::ProcessorTicks;

// The statistics are shared with the probe, so figures changed after the probe was built show up
// at its next refresh.
struct ProbeFixture {
  std::shared_ptr<FakeHostStats> stats = std::make_shared<FakeHostStats>();
  HostProbe::Clock::time_point t0 = HostProbe::Clock::now();

  void set_ticks(std::vector<Ticks> ticks) {
    stats->update([&](FakeHostStats::State& s) { s.ticks = std::move(ticks); });
  }
};

TEST(HostProbeTest, CpuUseIsTheMeanOfPerProcessorTickDifferences) {
  ProbeFixture f;
  // processor, user, system, idle, nice
  f.set_ticks({{0, 100, 100, 800, 0}, {1, 50, 0, 950, 0}});
  // With no earlier reading, processor 0 has 200 busy ticks of 1000 and processor 1 has 50 of
  // 1000. The system figure is the mean of the two percentages, (20 + 5) / 2 = 12.5.
  HostProbe probe(f.stats);
  probe.refresh_cpu_info(f.t0);
  // No previous reading: the totals since start-up.
  EXPECT_FLOAT_EQ(probe.processor_cpu_percents()[0], 20.0F);
  EXPECT_FLOAT_EQ(probe.processor_cpu_percents()[1], 5.0F);
  EXPECT_FLOAT_EQ(probe.system_cpu_percent(), 12.5F);

  // Processor 0: 20 user + 10 system + 10 nice busy, 60 idle. Processor 1 saw no ticks at all.
  f.set_ticks({{0, 120, 110, 860, 10}, {1, 50, 0, 950, 0}});
  probe.refresh_cpu_info(f.t0 + 2s);
  // 40 busy ticks out of a difference of 100; nice ticks count as busy.
  EXPECT_FLOAT_EQ(probe.processor_cpu_percents()[0], 40.0F);
  EXPECT_EQ(probe.processor_cpu_percents()[1], 0.0F);  // 0/0 counts as 0, not NaN
  // The processor without ticks still counts in the mean: (40 + 0) / 2.
  EXPECT_FLOAT_EQ(probe.system_cpu_percent(), 20.0F);
}

// The fake's read counter shows whether a refresh reached the host. The limit itself is enough for
// a new reading: 199 ms is skipped, 200 ms is not.
TEST(HostProbeTest, CpuReadingsAreNotRepeatedWithin200Milliseconds) {
  ProbeFixture f;
  HostProbe probe(f.stats);
  probe.refresh_cpu_info(f.t0);
  probe.refresh_cpu_info(f.t0 + 199ms);
  EXPECT_EQ(f.stats->state().tick_reads, 1);
  probe.refresh_cpu_info(f.t0 + 200ms);
  EXPECT_EQ(f.stats->state().tick_reads, 2);
}

// A failure clears only the system mean; the per-processor percentages and the tick baseline stay.
TEST(HostProbeTest, AFailedTickReadZeroesTheMeanButKeepsThePreviousReading) {
  ProbeFixture f;
  f.set_ticks({{0, 100, 0, 900, 0}});
  HostProbe probe(f.stats);
  probe.refresh_cpu_info(f.t0);
  f.stats->update([](auto& s) { s.ticks_fail = true; });
  probe.refresh_cpu_info(f.t0 + 1s);
  EXPECT_EQ(probe.system_cpu_percent(), 0.0F);
  EXPECT_FLOAT_EQ(probe.processor_cpu_percents()[0], 10.0F);
  // The next reading is measured against the last good one.
  f.stats->update([](auto& s) {
    s.ticks_fail = false;
    s.ticks = {{0, 150, 0, 950, 0}};
  });
  // From the last good reading, 50 user and 50 idle ticks were added, hence 50%. Measured from
  // zero it would be 150 of 1100, about 14%.
  probe.refresh_cpu_info(f.t0 + 2s);
  EXPECT_FLOAT_EQ(probe.system_cpu_percent(), 50.0F);
}

TEST(HostProbeTest, IdleDifferencesSaturateAtThe32BitLimit) {
  ProbeFixture f;
  f.set_ticks({{0, 0, 0, 0, 0}});
  HostProbe probe(f.stats);
  probe.refresh_cpu_info(f.t0);
  f.set_ticks({{0, 1, 0, std::uint64_t{1} << 40, 0}});
  probe.refresh_cpu_info(f.t0 + 1s);
  // The idle difference of 2^40 is cut to the largest signed 32-bit value before the division.
  // Uncut, the percentage would be about 512 times smaller.
  const float expected = 1.0F / (1.0F + static_cast<float>(std::numeric_limits<std::int32_t>::max())) * 100.0F;
  EXPECT_FLOAT_EQ(probe.system_cpu_percent(), expected);
}

TEST(HostProbeTest, ACounterThatWentBackwardsCountsNoWork) {
  ProbeFixture f;
  f.set_ticks({{0, 500, 500, 1000, 0}});
  HostProbe probe(f.stats);
  probe.refresh_cpu_info(f.t0);
  // A processor back online starts its counters again; unsigned wrap-around would read as 100%.
  f.set_ticks({{0, 10, 10, 1100, 0}});
  // User and system fell from 500 to 10 and count as 0, while idle rose by 100, so the result is 0
  // of 100.
  probe.refresh_cpu_info(f.t0 + 1s);
  EXPECT_EQ(probe.system_cpu_percent(), 0.0F);
}

TEST(HostProbeTest, AvailableMemoryIsClampedAtZeroWhenCompressedPagesExceedReclaimable) {
  ProbeFixture f;
  f.stats->update([](auto& s) {
    s.page_size_bytes = 16384;
    s.pages = {.free = 10, .active = 5, .inactive = 20, .wired = 7, .speculative = 3, .purgeable = 4, .compressor = 35};
  });
  HostProbe probe(f.stats);
  probe.refresh_memory_info();
  // Free, inactive and purgeable pages make 10 + 20 + 4 = 34, one less than the 35 compressor
  // pages. An unsigned subtraction would wrap to a huge figure.
  EXPECT_EQ(probe.memory().available_bytes, 0u);
  EXPECT_EQ(probe.memory().used_bytes, (35u + 5u + 7u + 3u) * 16384u);

  f.stats->update([](auto& s) { s.pages.compressor = 30; });
  probe.refresh_memory_info();
  // With 30 compressor pages, 34 - 30 leaves 4 pages.
  EXPECT_EQ(probe.memory().available_bytes, 4u * 16384u);
}

TEST(HostProbeTest, MemoryProductsSaturateAtTheLargest64BitValue) {
  ProbeFixture f;
  f.stats->update([](auto& s) {
    s.pages = {.free = std::uint64_t{1} << 62, .active = std::uint64_t{1} << 62};
  });
  HostProbe probe(f.stats);
  probe.refresh_memory_info();
  // 2^62 pages of 4096 bytes are 2^74 bytes; plain 64-bit multiplication would wrap to 0.
  EXPECT_EQ(probe.memory().available_bytes, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(probe.memory().used_bytes, std::numeric_limits<std::uint64_t>::max());
}

TEST(HostProbeTest, FailedMemoryReadsKeepThePreviousFigures) {
  ProbeFixture f;
  f.stats->update([](auto& s) { s.memory_size_fail = true; });
  HostProbe probe(f.stats);
  probe.refresh_memory_info();
  // Only the memory size failed, and the swap and page figures of the same refresh are still
  // taken.
  const MemoryFigures first = probe.memory();
  EXPECT_EQ(first.total_bytes, 0u);
  EXPECT_EQ(first.swap_total_bytes, 8192u);
  EXPECT_EQ(first.available_bytes, (1000u + 200u) * 4096u);

  // The figures change together with the fail flags, so a probe that used them in spite of the
  // error would be noticed.
  f.stats->update([](auto& s) {
    s.memory_size_fail = false;
    s.pages_fail = true;
    s.swap_fail = true;
    s.pages.free = 1;
    s.swap.total_bytes = 1;
  });
  probe.refresh_memory_info();
  EXPECT_EQ(probe.memory().total_bytes, std::uint64_t{1} << 30);  // read again after the failure
  EXPECT_EQ(probe.memory().swap_total_bytes, 8192u);
  EXPECT_EQ(probe.memory().available_bytes, first.available_bytes);
  EXPECT_EQ(probe.memory().used_bytes, first.used_bytes);

  // The memory size is read once and then kept.
  probe.refresh_memory_info();
  // One failed and one successful read; the third refresh asked no more.
  EXPECT_EQ(f.stats->state().memory_size_reads, 2);
}

TEST(HostProbeTest, SamplesCarryCpuFiguresOnlyAfterAPreviousSample) {
  ProbeFixture f;
  HostProbe probe(f.stats);
  probe.refresh_cpu_info(f.t0);
  probe.refresh_memory_info();
  // Without the time of an earlier sample the CPU fields stay empty, although the probe already
  // holds a percentage.
  const ResourceSample first = take_resource_sample(probe, 0.25, std::nullopt);
  EXPECT_FALSE(first.cpu_interval_seconds.has_value());
  EXPECT_FALSE(first.system_cpu_percent.has_value());
  EXPECT_EQ(first.load_average, (std::vector<double>{1.5, 1.25, 1.0}));
  EXPECT_EQ(first.swap_used_bytes, 2048u);
  EXPECT_EQ(first.memory_total_bytes, std::uint64_t{1} << 30);

  f.stats->update([](auto& s) {
    s.loads_fail = true;
    s.swap = {.total_bytes = 100, .available_bytes = 200};  // inconsistent figures must not wrap around
  });
  probe.refresh_memory_info();
  const ResourceSample second = take_resource_sample(probe, 2.5, first.at_seconds);
  // The interval is the time since the earlier sample, 2.5 - 0.25.
  EXPECT_DOUBLE_EQ(*second.cpu_interval_seconds, 2.25);
  EXPECT_EQ(second.system_cpu_percent, probe.system_cpu_percent());
  // A failed load reading gives three zeros, not an empty list.
  EXPECT_EQ(second.load_average, (std::vector<double>{0.0, 0.0, 0.0}));
  EXPECT_EQ(second.swap_used_bytes, 0u);
}

TEST(HostProbeTest, SampleJsonKeepsKeyOrderAndWritesNonFiniteAsNull) {
  ResourceSample sample;
  sample.at_seconds = 2.0;
  sample.cpu_interval_seconds = std::numeric_limits<double>::infinity();
  // Written with the digits a float needs; widened to double first, it would show more digits.
  sample.system_cpu_percent = 100.0F / 3.0F;
  sample.load_average = {std::nan(""), 0.5, 2.0};
  sample.memory_total_bytes = 17179869184u;
  EXPECT_EQ(to_pretty_json(write_record(sample)),
            "{\n"
            "  \"at_seconds\": 2.0,\n"
            "  \"cpu_interval_seconds\": null,\n"
            "  \"system_cpu_percent\": 33.333332,\n"
            "  \"load_average\": [\n"
            "    null,\n"
            "    0.5,\n"
            "    2.0\n"
            "  ],\n"
            "  \"memory_total_bytes\": 17179869184,\n"
            "  \"memory_used_bytes\": 0,\n"
            "  \"memory_available_bytes\": 0,\n"
            "  \"swap_used_bytes\": 0,\n"
            "  \"swap_total_bytes\": 0\n"
            "}");
}

}  // namespace
}  // namespace zuvo
