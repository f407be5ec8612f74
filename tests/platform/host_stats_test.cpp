/*
 * Checks the host statistics in two ways. Fixed text in the layout of /proc/stat and /proc/meminfo
 * goes through the parsers and must come out as exact figures or as a failed result. The last two
 * tests ask the running machine instead and compare the answers with sysconf, online_processors
 * and uname, so they state relations rather than fixed numbers.
 */
#include "platform/host_stats.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "base/async.h"
#include "platform/host_identity.h"
#include "support/media_fixtures.h"

namespace zuvo::platform {
namespace {

TEST(HostStatsTest, ProcStatFoldsInterruptsIntoSystemAndIoWaitIntoIdle) {
  // Five lines give two entries: the aggregate "cpu" line, "intr" and "ctxt" must not become
  // processors.
  const std::string_view text =
      "cpu  900 90 600 9000 300 30 60 70 0 0\n"
      "cpu0 100 10 200 5000 100 10 20 30 0 0\n"
      "cpu3 5 1 7 11\n"  // an old kernel's four columns; a gap in the numbering
      "intr 12345 0 0\n"
      "ctxt 999\n";
  auto ticks = parse_proc_stat(text);
  ASSERT_TRUE(ticks.ok()) << ticks.error().single_line();
  ASSERT_EQ(ticks->size(), 2u);
  const ProcessorTicks& first = (*ticks)[0];
  EXPECT_EQ(first.processor, 0u);
  EXPECT_EQ(first.user, 100u);
  EXPECT_EQ(first.nice, 10u);
  // The cpu0 columns run user, nice, system, idle, iowait, irq, softirq, steal, so system becomes
  // 200 + 10 + 20 = 230 and idle 5000 + 100 = 5100.
  EXPECT_EQ(first.system, 200u + 10u + 20u);  // stolen time (30) counts as neither
  EXPECT_EQ(first.idle, 5000u + 100u);
  const ProcessorTicks& second = (*ticks)[1];
  // The number comes from the label, not the position: index 1 holds processor 3.
  EXPECT_EQ(second.processor, 3u);
  EXPECT_EQ(second.user, 5u);
  EXPECT_EQ(second.nice, 1u);
  EXPECT_EQ(second.system, 7u);
  EXPECT_EQ(second.idle, 11u);
}

TEST(HostStatsTest, ProcStatRefusesWhatItCannotRead) {
  // In order: only the aggregate line, a column that is no number, three columns where four are
  // the minimum, and a label without a number.
  for (const std::string_view text : {"cpu 1 2 3 4\nintr 1\n", "cpu0 1 2 x 4\n", "cpu0 1 2 3\n", "cpuX 1 2 3 4\n"}) {
    const auto ticks = parse_proc_stat(text);
    EXPECT_FALSE(ticks.ok()) << text;
  }
}

TEST(HostStatsTest, MeminfoGivesPagesInMacTermsAndSwapInBytes) {
  const std::string_view text =
      "MemTotal:       16384000 kB\n"
      "MemFree:           40960 kB\n"
      "MemAvailable:    8000000 kB\n"
      "Active:            81920 kB\n"
      "Inactive:          12288 kB\n"
      "Unevictable:        4096 kB\n"
      "SwapTotal:          2048 kB\n"
      "SwapFree:           1024 kB\n"
      "Zswap:               400 kB\n"
      "SReclaimable:       8192 kB\n"
      "SUnreclaim:         4096 kB\n"
      "KernelStack:        4096 kB\n"
      "PageTables:         4096 kB\n"
      "HugePages_Total:       0\n";
  // With 4096-byte pages, kilobytes divide by 4: MemFree 40960 kB becomes 10240 pages.
  const auto pages = parse_meminfo_pages(text, 4096);
  ASSERT_TRUE(pages.ok()) << pages.error().single_line();
  EXPECT_EQ(pages->free, 10240u);
  EXPECT_EQ(pages->active, 20480u);
  EXPECT_EQ(pages->inactive, 3072u);
  // Four lines of 4096 kB add up to 16384 kB, which is 4096 pages.
  EXPECT_EQ(pages->wired, 4096u);  // unevictable + unreclaimable slab + stacks + page tables
  EXPECT_EQ(pages->purgeable, 2048u);
  EXPECT_EQ(pages->compressor, 100u);
  EXPECT_EQ(pages->speculative, 0u);

  const auto swap = parse_meminfo_swap(text);
  ASSERT_TRUE(swap.ok());
  EXPECT_EQ(swap->total_bytes, 2048u * 1024u);
  EXPECT_EQ(swap->available_bytes, 1024u * 1024u);

  EXPECT_FALSE(parse_meminfo_pages("Active: 1 kB\nInactive: 1 kB\n", 4096).ok());  // no MemFree
  EXPECT_FALSE(parse_meminfo_swap("MemFree: 1 kB\n").ok());
  EXPECT_FALSE(parse_meminfo_pages("MemFree: lots kB\n", 4096).ok());
}

TEST(HostStatsTest, ReadsTheRunningHost) {
  const auto stats = system_host_stats();
  const auto ticks = stats->processor_ticks();
  ASSERT_TRUE(ticks.ok()) << ticks.error().single_line();
  // Holds as long as no processor goes on or off line between the two readings.
  EXPECT_EQ(ticks->size(), online_processors());
  ASSERT_TRUE(stats->vm_page_counts().ok());
  ASSERT_TRUE(stats->swap_usage().ok());
  const auto size = stats->memory_size_bytes();
  ASSERT_TRUE(size.ok());
  EXPECT_GT(*size, 0u);
  EXPECT_EQ(stats->page_size_bytes(), static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)));
  const auto loads = stats->load_averages();
  ASSERT_TRUE(loads.ok());
  for (const double load : *loads) EXPECT_GE(load, 0.0);
}

TEST(HostStatsTest, NamesTheRealPlatform) {
  EXPECT_EQ(operating_system_name(), "linux");
  ChildCommand uname;
  uname.program = "uname";
  uname.args = {"-m"};
  const ChildOutput machine = zuvo::testing::run_blocking(uname);
  ASSERT_TRUE(machine.exit.success());
  // uname ends its output with a newline, so the expected text gets one too.
  EXPECT_EQ(machine_architecture() + "\n", machine.stdout_bytes);
}

}  // namespace
}  // namespace zuvo::platform
