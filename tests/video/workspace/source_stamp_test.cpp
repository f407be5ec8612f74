/*
 * Checks the text stamp made from a file's size and modification time. format_source_stamp is
 * tested with plain numbers, including times before 1970, and compute_source_stamp with a real
 * file whose time the test sets by hand. The exact text matters, since a changed stamp is how a
 * changed file shows.
 */
#include "video/workspace/source_stamp.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_workspace.h"

namespace zuvo {
namespace {

// Folds success and failure into one string, so a table row can expect either.
std::string outcome(const Result<std::string>& stamp) { return stamp.ok() ? *stamp : "error: " + stamp.error().message(); }

// UTIME_OMIT leaves the access time as it is and changes just the modification time. A failed
// ASSERT in here marks the test as failed but returns from this helper alone.
void set_modified(const std::filesystem::path& path, std::int64_t seconds, long nanoseconds) {
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

TEST(SourceStampTest, FormatsSizeAndTimeInTheFixedText) {
  // Accepted nanoseconds lie between -999999999 and 999999999, and a negative part needs seconds
  // of zero or less. It is turned positive by borrowing a second: -5 s and -1 ns become -6 s and
  // 999999999 ns. Hence 3 s with -1 ns is an error, while -1 s with 900000000 ns is already in
  // final form.
  const struct {
    std::uint64_t size;
    std::int64_t seconds;
    std::int64_t nanoseconds;
    std::string stamp;
  } cases[] = {
      {1048576, 1700000000, 500000000, "1048576:SystemTime { tv_sec: 1700000000, tv_nsec: 500000000 }"},
      {0, 0, 0, "0:SystemTime { tv_sec: 0, tv_nsec: 0 }"},
      {7, 1700000000, 5, "7:SystemTime { tv_sec: 1700000000, tv_nsec: 5 }"},
      {7, -1, 900000000, "7:SystemTime { tv_sec: -1, tv_nsec: 900000000 }"},
      // A time before 1970 given with a negative nanosecond part is carried into the seconds.
      {7, 0, -100000000, "7:SystemTime { tv_sec: -1, tv_nsec: 900000000 }"},
      {7, -5, -1, "7:SystemTime { tv_sec: -6, tv_nsec: 999999999 }"},
      {7, 0, -999999999, "7:SystemTime { tv_sec: -1, tv_nsec: 1 }"},
      {7, 0, 999999999, "7:SystemTime { tv_sec: 0, tv_nsec: 999999999 }"},
      {7, 0, 1000000000, "error: invalid timestamp"},
      {7, 0, -1000000000, "error: invalid timestamp"},
      {7, 3, -1, "error: invalid timestamp"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(format_source_stamp(c.size, c.seconds, c.nanoseconds)), c.stamp)
        << c.seconds << " s " << c.nanoseconds << " ns";
  }
}

TEST(SourceStampTest, FollowsTheFileAndItsTimeToTheNanosecond) {
  testing::TempWorkspace workspace;
  // Ten bytes, which is the 10 at the start of the stamps below.
  const auto file = workspace.write("clip.mp4", "0123456789");
  set_modified(file, 1700000000, 100);
  const auto first = compute_source_stamp(file);
  EXPECT_EQ(outcome(first), "10:SystemTime { tv_sec: 1700000000, tv_nsec: 100 }");
  EXPECT_EQ(outcome(compute_source_stamp(file)), outcome(first));

  // Changed within the same second, same size: still another stamp.
  set_modified(file, 1700000000, 200);
  EXPECT_EQ(outcome(compute_source_stamp(file)), "10:SystemTime { tv_sec: 1700000000, tv_nsec: 200 }");

  // A tenth of a second before the epoch.
  set_modified(file, -1, 900000000);
  EXPECT_EQ(outcome(compute_source_stamp(file)), "10:SystemTime { tv_sec: -1, tv_nsec: 900000000 }");

  // Links are followed.
  std::filesystem::create_symlink(file, workspace.path("link.mp4"));
  EXPECT_EQ(outcome(compute_source_stamp(workspace.path("link.mp4"))), outcome(compute_source_stamp(file)));

  // A missing file gives the system error without the path, so a caller has to add the name
  // itself.
  const auto missing = compute_source_stamp(workspace.path("gone.mp4"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().single_line(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace zuvo
