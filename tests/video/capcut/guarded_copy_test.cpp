/*
 * Runs the guarded copy on real files in a temporary folder: a full copy, a destination that is
 * already taken, and a source that grows during the copy. The stamp function is a parameter, so a
 * test can change the source between the copy's own steps without threads or timing.
 */
#include "video/capcut/guarded_copy.h"

#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_workspace.h"
#include "video/workspace/source_stamp.h"

namespace zuvo {
namespace {

using testing::read_file;
using testing::TempWorkspace;

TEST(GuardedCopyTest, CopiesIntoANewFileOnly) {
  TempWorkspace workspace;
  // 3 << 20 is 3,145,728 bytes; the four of "tail" make the size uneven, so losing a short last
  // block would show.
  const auto source = workspace.write("source.bin", std::string(3 << 20, 'a') + "tail");
  const auto copied = copy_file_guarded(source, workspace.path("copy.bin"), compute_source_stamp);
  ASSERT_TRUE(copied.ok()) << copied.error().single_line();
  EXPECT_EQ(*copied, (3u << 20) + 4);
  EXPECT_EQ(read_file(workspace.path("copy.bin")), read_file(source));

  // An existing file is left as it is.
  const auto taken = workspace.write("taken.bin", "mine");
  const auto refused = copy_file_guarded(source, taken, compute_source_stamp);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind(), ErrorKind::already_exists);
  EXPECT_EQ(read_file(taken), "mine");
}

// The source grows right after its first stamp, as a writer still at work would make it.
TEST(GuardedCopyTest, ASourceThatChangesDuringTheCopyFailsAndTheCopyStays) {
  TempWorkspace workspace;
  const auto source = workspace.write("source.mp4", "first part");
  bool appended = false;
  const SourceStampFunction growing = [&](const std::filesystem::path& path) {
    auto stamp = compute_source_stamp(path);
    // The stamp was taken before the append, so the first call reports the ten-byte file and later
    // calls the longer one.
    if (!appended) {
      appended = true;
      std::ofstream(path, std::ios::app) << " and more";
    }
    return stamp;
  };
  const auto destination = workspace.path("copy.mp4");
  const auto copied = copy_file_guarded(source, destination, growing);
  ASSERT_FALSE(copied.ok());
  EXPECT_EQ(copied.error().single_line(),
            "source changed while packaging; incomplete copy retained at " + destination.string());
  EXPECT_EQ(read_file(destination), "first part and more");
}

}  // namespace
}  // namespace zuvo
