/*
 * Checks that a new file is written whole or not at all, and that an entry already under the name
 * is left alone. The cases cover permissions, empty content, three kinds of occupied name and a
 * write that runs out of room.
 */
#include "video/workspace/new_file_writer.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/file_size_limit.h"
#include "support/temp_workspace.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

TEST(NewFileWriterTest, WritesANewWholeFileUnderTheUmask) {
  testing::TempWorkspace workspace;
  const fs::path target = workspace.path("plan.json");
  // The umask belongs to the whole process. It is put back before the first ASSERT, which would
  // leave the function on failure.
  const mode_t previous = ::umask(027);
  const Status written = write_new_file_synced(target, "{\"clips\": []}");
  ::umask(previous);
  ASSERT_TRUE(written.ok()) << written.error().single_line();
  EXPECT_EQ(testing::read_file(target), "{\"clips\": []}");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // 0666 with the bits of 027 cleared is 0640: the group may read and others get nothing.
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  const fs::path empty = workspace.path("empty.srt");
  // Empty content still has to create the file.
  ASSERT_TRUE(write_new_file_synced(empty, "").ok());
  EXPECT_TRUE(fs::is_regular_file(empty));
  EXPECT_EQ(fs::file_size(empty), 0u);
}

TEST(NewFileWriterTest, LeavesWhateverIsThereAsItWas) {
  testing::TempWorkspace workspace;
  const fs::path file = workspace.write("taken.srt", "the user's subtitles");
  const fs::path folder = workspace.path("folder.srt");
  fs::create_directory(folder);
  workspace.write("folder.srt/inside.txt", "kept");
  const fs::path link = workspace.path("dangling.srt");
  // The link's target does not exist, so a create that followed links would succeed and make
  // nowhere.srt. Exclusive creation refuses the link itself.
  fs::create_symlink(workspace.path("nowhere.srt"), link);

  for (const auto& target : {file, folder, link}) {
    const Status written = write_new_file_synced(target, "new content");
    ASSERT_FALSE(written.ok()) << target;
    EXPECT_EQ(written.error().kind(), ErrorKind::already_exists);
    // The file system's own error, without context of the writer's.
    EXPECT_EQ(written.error().single_line(), "File exists (os error 17)");
  }
  EXPECT_EQ(testing::read_file(file), "the user's subtitles");
  EXPECT_EQ(testing::read_file(workspace.path("folder.srt/inside.txt")), "kept");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_FALSE(fs::exists(workspace.path("nowhere.srt")));
}

TEST(NewFileWriterTest, AWriteThatFailsPartWayLeavesNoFile) {
  testing::TempWorkspace workspace;
  const fs::path target = workspace.path("clips-report.json");
  // Declared outside the block so the size limit is lifted before the result is checked.
  Status written;
  {
    // As on a full volume: the first 4 KiB go in, the rest fails.
    const testing::FileSizeLimit limit(4096);
    written = write_new_file_synced(target, std::string(64 * 1024, 'x'));
  }
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().single_line(), "File too large (os error 27)");
  // 4096 of the 65536 bytes had been accepted, so there was a partial file to remove.
  // symlink_status looks at the entry itself.
  EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
}

}  // namespace
}  // namespace zuvo
