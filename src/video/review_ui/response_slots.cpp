#include "video/review_ui/response_slots.h"

#include <pthread.h>

#include <atomic>
#include <exception>
#include <memory>
#include <string>

#include "video/diagnostic_line.h"

namespace zuvo {
namespace {

std::atomic<std::size_t> response_slots_in_use{0};

void* run_response_body(void* argument) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
  try {
    (*body)();
  } catch (const std::exception& failure) {
    // An exception leaving a thread would end the whole server.
    write_diagnostic_line(std::string("Zuvo response thread failed: ") + failure.what());
  }
  return nullptr;
}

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

}  // namespace zuvo
