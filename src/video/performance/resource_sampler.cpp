/*
 * Runs a detached thread that sleeps, takes one pass and repeats. The probe, the previous sample's
 * time and the last write's time belong to that thread alone; the report is what it shares with
 * others. Since the report is held weakly between passes, dropping it is what ends the loop,
 * noticed after the current sleep.
 */
#include "video/performance/resource_sampler.h"

#include <system_error>
#include <thread>

#include "platform/thread_name.h"

namespace zuvo {

ResourceSampler::ResourceSampler(std::weak_ptr<PerformanceReport> report, HostProbe probe,
                                 Clock::time_point start_instant, double first_at_seconds, SamplerTiming timing,
                                 Clock::time_point last_write)
    : report_(std::move(report)),
      probe_(std::move(probe)),
      start_instant_(start_instant),
      previous_at_seconds_(first_at_seconds),
      timing_(timing),
      last_write_(last_write) {}

std::optional<SampleRecording> ResourceSampler::pass(Clock::time_point now) {
  // This strong reference keeps the report alive for the whole pass, even if its last other owner
  // lets go meanwhile.
  const std::shared_ptr<PerformanceReport> report = report_.lock();
  if (!report) return std::nullopt;
  // The probe is the thread's own; the report's mutex is not needed to refresh it.
  probe_.refresh_cpu_info(now);
  probe_.refresh_memory_info();
  const double at_seconds = seconds_between(start_instant_, now);
  const ResourceSample sample = take_resource_sample(probe_, at_seconds, previous_at_seconds_);
  // With the default periods and a last write at 0 s, passes at 2, 4, 6 and 8 s are not due; the
  // first at or after 10 s is.
  const bool checkpoint_due = now - last_write_ >= timing_.checkpoint_period;
  const SampleRecording recorded = record_resource_sample(*report, sample, checkpoint_due);
  // Moves only when a checkpoint was made, so a due one that did not happen stays due at the next
  // pass.
  if (recorded == SampleRecording::checkpointed) last_write_ = now;
  previous_at_seconds_ = at_seconds;
  return recorded;
}

void ResourceSampler::run() {
  while (true) {
    // sleep_for resumes an interrupted sleep for the time that remains.
    std::this_thread::sleep_for(timing_.sample_period);
    if (!pass(Clock::now())) return;
  }
}

Status start_resource_sampler(std::weak_ptr<PerformanceReport> report, HostProbe probe,
                              ResourceSampler::Clock::time_point start_instant, double first_at_seconds,
                              SamplerTiming timing) {
  try {
    // `mutable` lets the body move the captured report and probe into the sampler.
    std::thread thread([report = std::move(report), probe = std::move(probe), start_instant, first_at_seconds,
                        timing]() mutable {
      platform::set_current_thread_name(kResourceSamplerThreadName);
      ResourceSampler sampler(std::move(report), std::move(probe), start_instant, first_at_seconds, timing,
                              ResourceSampler::Clock::now());
      sampler.run();
    });
    // Destroying a std::thread that is still joinable would end the process.
    thread.detach();
  } catch (const std::system_error& failure) {
    return Error::from_error_code(failure.code());
  }
  return {};
}

}  // namespace zuvo
