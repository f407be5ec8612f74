// The report file is joined from kept pieces; it must stay byte for byte what the
// whole content pretty-printed gives.
#include "video/performance/report_text.h"

#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "video/performance/performance_report.h"
#include "video/performance/report_fixture.h"

namespace zuvo {
namespace {

using testing::ReportFixture;

// Drives one live report through a script of changes and compares the file with the formatter's
// output after every step. sample_at() supplies resource samples whose values are hard to print,
// so a difference in number formatting shows up as well. The steps share ids through captured
// variables: one step stores the id of an event or call and a later one closes it, so their order
// matters.
ResourceSample sample_at(double at_seconds, std::optional<float> cpu_percent) {
  ResourceSample sample;
  sample.at_seconds = at_seconds;
  sample.cpu_interval_seconds = 2.0;
  sample.system_cpu_percent = cpu_percent;
  // A third has no short decimal form; a load that is not finite is written as null.
  sample.load_average = {0.5, 1.0 / 3.0, std::numeric_limits<double>::quiet_NaN()};
  // The largest unsigned 64-bit value, 18446744073709551615, fits neither a signed integer nor
  // exactly in a double, so it must be written as unsigned.
  sample.memory_total_bytes = std::numeric_limits<std::uint64_t>::max();
  sample.memory_used_bytes = 1;
  sample.memory_available_bytes = 0;
  sample.swap_used_bytes = 12345;
  sample.swap_total_bytes = 67890;
  return sample;
}

TEST(ReportTextTest, JoinedFileEqualsTheWholeFormatterAfterEveryChange) {
  ReportFixture f;
  const auto report = f.start();
  ASSERT_TRUE(report);
  PerformanceReport& r = *report;
  // Declared before the script because its steps capture them by reference and fill them in as
  // they run.
  std::uint64_t decode = 0, render = 0, whisper = 0;
  std::size_t call = 0, odd_call = 0;

  const struct {
    std::string_view what;
    std::function<void()> change;
  } script[] = {
      {"start", [] {}},
      {"open a call", [&] { call = begin_tool_call(r, "video_render_cut"); }},
      {"begin a probe", [&] { decode = begin_stage_event(r, PerformanceStage::inspect); }},
      {"begin an overlapping render", [&] { render = begin_stage_event(r, PerformanceStage::cut_render); }},
      {"sample while both run", [&] { record_resource_sample(r, sample_at(1.0, 33.333332f), true); }},
      {"finish the probe with evidence",
       [&] { finish_stage_event(r, decode, StageOutcome::succeeded, 0, "pix_fmt: videotoolbox_vld\n"); }},
      // Escapes and a byte that is not UTF-8: the pieces are written as the whole is.
      {"open a call with an odd name", [&] { odd_call = begin_tool_call(r, "say \"hi\"\\\t\xC3\xA9\xFF"); }},
      {"sample without CPU figures", [&] { record_resource_sample(r, sample_at(3.0, std::nullopt), true); }},
      {"fail an in-process stage",
       [&] { fail_stage_event(r, begin_stage_event(r, PerformanceStage::caption_preparation), FailureClass::caption_layout); }},
      {"close the later call first", [&] { finish_tool_call(r, odd_call, false); }},
      {"sample kept in memory, then the render fails",
       [&] {
         // The sample is not written at once, so the file may lag behind the snapshot until the
         // render's end is recorded. Both calls share a step because the comparison runs only
         // between steps.
         record_resource_sample(r, sample_at(5.0, 100.0f), false);
         finish_stage_event(r, render, StageOutcome::failed, 1, "ggml_metal_init: found device\n");
       }},
      {"a launch failure",
       [&] {
         whisper = begin_stage_event(r, PerformanceStage::transcription);
         finish_stage_event(r, whisper, StageOutcome::launch_failed, std::nullopt, {});
       }},
      {"close the first call", [&] { finish_tool_call(r, call, true); }},
      {"an idle sample writes nothing", [&] { record_resource_sample(r, sample_at(7.0, 1.5f), true); }},
      {"closing what is closed changes nothing",
       [&] {
         finish_stage_event(r, render, StageOutcome::succeeded, 0, {});
         finish_tool_call(r, call, false);
       }},
      {"leave an event and a call open",
       [&] {
         begin_stage_event(r, PerformanceStage::audio_mix);
         begin_tool_call(r, "video_mix_audio");
       }},
      {"sample while one runs", [&] { record_resource_sample(r, sample_at(9.0, 0.0f), true); }},
  };
  for (const auto& step : script) {
    step.change();
    // The expected text is formatted afresh from the snapshot, while the other side is read from
    // disk. EXPECT lets the remaining steps run after a mismatch, and the label tells which step
    // broke.
    EXPECT_EQ(testing::read_file(r.path()), to_pretty_json(write_record(r.snapshot()))) << step.what;
  }
  const OrderedJson json = ReportFixture::read_report(r);
  // Five stages were begun: inspect, cut_render, caption_preparation, transcription and audio_mix.
  EXPECT_EQ(json["events"].size(), 5u);
  // Of the five samples, the one at 7 s came while no event was open and is not kept; those at 1,
  // 3, 5 and 9 s are.
  EXPECT_EQ(json["resource_samples"].size(), 4u);
  // The valid two-byte character survives, and the lone byte FF comes back as the replacement
  // character EF BF BD.
  EXPECT_EQ(json["tool_calls"][1]["tool"], "say \"hi\"\\\t\xC3\xA9\xEF\xBF\xBD");
}

}  // namespace
}  // namespace zuvo
