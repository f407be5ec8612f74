// Replacing a client's configuration: the backup, the flushed replacement moved
// into place, and the refusals that leave the file as the client wrote it.
#include "pellan/client_config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <optional>
#include <regex>

#include "support/artifact_listing.h"
#include "support/outcome_text.h"
#include "support/temp_workspace.h"

namespace zuvo::pellan {
namespace {

namespace fs = std::filesystem;

using testing::file_names;
using testing::status_text;
using testing::write_file;

// The second argument is the text the caller read earlier, here identical to the file. The new
// text is given without a final line end and gains one when written, while the backup keeps the
// old bytes, CRLF included.
TEST(ClientConfigFileTest, AnExistingFileIsBackedUpBeforeItIsReplaced) {
  testing::TempWorkspace folder;
  const fs::path config = folder.write("config.toml", "old = 1\r\n");

  ::testing::internal::CaptureStderr();
  const Status written = write_config_with_backup(config, std::string("old = 1\r\n"), "new = 2");
  const std::string told = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(written.ok()) << status_text(written);

  EXPECT_EQ(testing::read_file(config), "new = 2\n");
  // The names come back as a sorted set, and '-' sorts before '.', so "config-before-zuvo-..." is
  // names[0] and "config.toml" is names[1]. A total of two also shows that no temporary
  // replacement stays behind.
  const auto listed = file_names(folder.root());
  const std::vector<std::string> names(listed.begin(), listed.end());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(std::regex_match(names[0], std::regex("config-before-zuvo-[A-Za-z0-9]{6}\\.backup"))) << names[0];
  const fs::path backup = folder.path(names[0]);
  EXPECT_EQ(testing::read_file(backup), "old = 1\r\n");
  struct stat st{};
  ASSERT_EQ(::stat(backup.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions. A client's configuration can
  // hold private settings, so its copy must be readable by the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(told, "Configuration backup: " + backup.native() + "\n");
}

TEST(ClientConfigFileTest, AMissingFileIsCreatedWithItsFoldersAndNoBackup) {
  testing::TempWorkspace folder;
  // Neither "a" nor "b" exists yet, so the call has to create both levels before it can place the
  // file.
  const fs::path config = folder.path("a/b/config.toml");

  ::testing::internal::CaptureStderr();
  const Status written = write_config_with_backup(config, std::nullopt, "x = 1");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(written.ok()) << status_text(written);
  EXPECT_EQ(testing::read_file(config), "x = 1\n");
  EXPECT_EQ(file_names(folder.path("a/b")), std::set<std::string>{"config.toml"});

  // The root has no folder above it to hold a file. In std::filesystem the parent of "/" is "/"
  // again and not an empty path, so testing for an empty parent would miss this case.
  EXPECT_EQ(status_text(write_config_with_backup("/", std::nullopt, "x")), "missing config parent");
}

// Each case makes a change between the caller's reading and the final move. The caller's text must
// still match the file at that point; otherwise the client's newer settings would be overwritten
// by an edit based on the old ones.
TEST(ClientConfigFileTest, AFileChangedDuringSetupIsNotReplaced) {
  const std::string changed = "Configuration changed during setup; please close the client and retry";
  const struct {
    std::string name;
    // This is both the file's starting content and what the caller claims to have read. None
    // stands for a caller that found no file, for whom the appearance of one is a change too.
    std::optional<std::string> original;
    std::function<void(const fs::path&)> change;
    // What the client left there; none: no file.
    std::optional<std::string> left;
  } cases[] = {
      {"rewritten", "a = 1\n", [](const fs::path& p) { write_file(p, "a = 2\n"); }, "a = 2\n"},
      {"removed", "a = 1\n", [](const fs::path& p) { fs::remove(p); }, std::nullopt},
      {"created", std::nullopt, [](const fs::path& p) { write_file(p, "b = 1\n"); },
       "b = 1\n"},
      {"replaced by a link", "a = 1\n",
       [](const fs::path& p) {
         // The old file has to go first, since create_symlink fails on a name that is already
         // taken.
         fs::remove(p);
         fs::create_symlink("/dev/null", p);
       },
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempWorkspace folder;
    const fs::path config = folder.path("config.toml");
    if (c.original) write_file(config, *c.original);

    ::testing::internal::CaptureStderr();
    // The callback runs in the middle of the call and plays the client that saves its file at that
    // moment. A check made only before the callback would miss the change, so the comparison has
    // to come after it.
    const Status written = write_config_with_backup(config, c.original, "mine = 1", [&] { c.change(config); });
    (void)::testing::internal::GetCapturedStderr();
    // A link gets its own message, even though the content changed as well. The link itself must
    // survive: moving the replacement over that name would have turned it into a plain file.
    if (c.name == "replaced by a link") {
      EXPECT_EQ(status_text(written),
                "Configuration is a symlink; choose its owner explicitly before setup: " + config.native());
      EXPECT_TRUE(fs::is_symlink(config));
    } else {
      EXPECT_EQ(status_text(written), changed);
      EXPECT_EQ(fs::exists(config) ? std::optional(testing::read_file(config)) : std::nullopt, c.left);
    }
    // The backup stays and the replacement is gone.
    std::vector<std::string> backups, others;
    for (const auto& name : file_names(folder.root())) {
      (name.starts_with("config-before-zuvo-") ? backups : others).push_back(name);
    }
    // The backup is made before the change is noticed, so a refused write still leaves one if
    // there was an original. With no original there is nothing to copy.
    ASSERT_EQ(backups.size(), c.original ? 1u : 0u);
    if (c.original) {
      EXPECT_EQ(testing::read_file(folder.path(backups[0])), *c.original);
    }
    // symlink_status looks at the name itself and not at the link's target, so a link counts as
    // present. Apart from the configuration no other name may remain, which would catch a
    // replacement left behind after the refusal.
    EXPECT_EQ(others, fs::exists(fs::symlink_status(config)) ? std::vector<std::string>{"config.toml"}
                                                             : std::vector<std::string>{});
  }
}

TEST(ClientConfigFileTest, ReadingTellsAMissingFileFromAnEmptyOneAndRefusesALink) {
  testing::TempWorkspace folder;
  // The call succeeds and its value is none. A missing file is a normal start for setup, not an
  // error, and the writer relies on the difference from an empty file to decide whether a backup
  // is due.
  EXPECT_EQ(read_client_config(folder.path("none")).value(), std::nullopt);
  EXPECT_EQ(read_client_config(folder.write("empty", "")).value(), std::optional<std::string>(""));

  // The target is valid and readable, so the refusal can only come from the link. The message
  // names the link and not the file it points to.
  const fs::path target = folder.write("real.json", "{}");
  fs::create_symlink(target, folder.path("link.json"));
  const auto linked = read_client_config(folder.path("link.json"));
  ASSERT_FALSE(linked.ok());
  EXPECT_EQ(linked.error().single_line(), "Configuration is a symlink; choose its owner explicitly before setup: " +
                                              folder.path("link.json").native());
  // A dangling link is refused too, not taken for a missing file.
  fs::create_symlink(folder.path("gone"), folder.path("dangling.json"));
  EXPECT_FALSE(read_client_config(folder.path("dangling.json")).ok());
}

}  // namespace
}  // namespace zuvo::pellan
