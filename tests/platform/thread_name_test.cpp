/*
 * Names a fresh thread, reads the name back from /proc while that thread still runs, and checks
 * where long names are cut.
 */
#include "platform/thread_name.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "support/temp_workspace.h"

namespace zuvo::platform {
namespace {

std::string name_given_to_a_thread(std::string_view name) {
  std::string seen;
  // The join makes it sound to read `seen` afterwards.
  std::thread([&] {
    set_current_thread_name(name);
    const auto tid = static_cast<long>(::syscall(SYS_gettid));
    seen = zuvo::testing::read_file("/proc/self/task/" + std::to_string(tid) + "/comm");
  }).join();
  return seen;
}

TEST(ThreadNameTest, NamesAreCutToLinuxFifteenBytes) {
  EXPECT_EQ(name_given_to_a_thread("zuvo-resources"), "zuvo-resources\n");
  // The first name has 14 bytes and fits; this one keeps 15.
  EXPECT_EQ(name_given_to_a_thread("zuvo-audition-response"), "zuvo-audition-r\n");
}

}  // namespace
}  // namespace zuvo::platform
