#include "video/review_ui/response_slots.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "platform/thread_name.h"
#include "video/child_runs/diagnostic_line.h"

namespace zuvo {
namespace {

std::atomic<std::size_t> response_slots_in_use{0};

void run_guarded(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& failure) {
    // An exception leaving a thread would end the whole server.
    write_diagnostic_line(std::string("Zuvo response thread failed: ") + failure.what());
  }
}

void* run_response_body(void* argument) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
  run_guarded(*body);
  return nullptr;
}

// Response threads are kept once started and given the next response, at most 16: the
// process's threads then never pass their bound, whereas a thread ending while another
// starts in its place briefly makes one more. Each takes the name of the response it writes.
class ResponseThreadPool {
 public:
  Status start(const ResponseThreadOptions& options, std::function<void()> body) {
    Job job{std::string(options.name), std::move(body)};
    std::unique_lock lock(mutex_);
    // An idle thread, or (with all of them started) one finishing a response whose slot is
    // back already, takes it.
    if (idle_ > jobs_.size() || threads_ >= kMaxActiveResponses) {
      jobs_.push_back(std::move(job));
      work_.notify_one();
      return {};
    }
    ++threads_;
    lock.unlock();
    // Every response runs on the audition stack size, which a download needs no more than.
    Status started = start_detached_thread({options.name, kAuditionThreadStackBytes},
                                           [this, first = std::move(job)] {
                                             run(first);
                                             serve();
                                           });
    if (!started.ok()) {
      lock.lock();
      --threads_;
    }
    return started;
  }

 private:
  struct Job {
    std::string name;
    std::function<void()> body;
  };

  static void run(const Job& job) {
    platform::set_current_thread_name(job.name);
    run_guarded(job.body);
  }

  void serve() {
    std::unique_lock lock(mutex_);
    while (true) {
      ++idle_;
      work_.wait(lock, [&] { return !jobs_.empty(); });
      --idle_;
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      run(job);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable work_;
  std::deque<Job> jobs_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
};

}  // namespace

std::size_t active_response_count() { return response_slots_in_use.load(); }

bool take_response_slot() {
  std::size_t seen = response_slots_in_use.load();
  while (seen < kMaxActiveResponses) {
    if (response_slots_in_use.compare_exchange_weak(seen, seen + 1)) return true;
  }
  return false;
}

void give_back_response_slot() { response_slots_in_use.fetch_sub(1); }

Status start_detached_thread(const ResponseThreadOptions& options, std::function<void()> body) {
  pthread_attr_t attributes;
  if (const int failed = ::pthread_attr_init(&attributes); failed != 0) return Error::from_errno(failed);
  int failed = ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (failed == 0 && options.stack_bytes) failed = ::pthread_attr_setstacksize(&attributes, *options.stack_bytes);
  if (failed == 0) {
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    pthread_t thread;
    failed = ::pthread_create(&thread, &attributes, run_response_body, owned.get());
    if (failed == 0) owned.release();
  }
  ::pthread_attr_destroy(&attributes);
  if (failed != 0) return Error::from_errno(failed);
  return {};
}

Status start_response_thread(const ResponseThreadOptions& options, std::function<void()> body) {
  // Its threads wait for work until the process ends, so the pool is never destroyed.
  static ResponseThreadPool* const pool = new ResponseThreadPool;
  return pool->start(options, std::move(body));
}

}  // namespace zuvo
