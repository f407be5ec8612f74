/*
 * Checks, within one process, the files an installation's update state is made of: the folder
 * named after the bundle path, the engine and check locks, and the pending marker. All tests but
 * the first work in a temporary folder that is passed in directly as the state folder. Locks last
 * as long as the object returned for them, so the tests keep or drop that object on purpose. Where
 * a link is refused, they also check that its missing target was not created by the attempt.
 */
#include "installer_readiness/update_state.h"

#include <gtest/gtest.h>

#include "platform/file_lock.h"
#include "support/temp_workspace.h"

namespace zuvo {
namespace {

// The path is hashed as plain text, so neither bundle has to exist here. A single changed byte
// gives another folder, where locks and markers made under the old name are not seen.
TEST(UpdateStateTest, FolderIsKeyedBySha256OfTheBundlePathBytes) {
  // Digests of the exact path text, without a trailing separator or terminator.
  EXPECT_EQ(update_state_key("/Applications/Zuvo.app").value(),
            "b9e71cc5fde85a89f543a0ecc1db12ea78ff7e59da35dda9858a389549aa4900");
  EXPECT_EQ(update_state_folder("/Users/ana", "/Users/ana/Apps/Zuvo Local.app").value(),
            "/Users/ana/Library/Application Support/Zuvo/Updates/"
            "26ad1a878142be9adff850966a3fae63eee1d3627f5deb12768f9f78679ef2d1");
}

// Opening may create the file but must not truncate it. The inner scope closes the first
// descriptor, so the second open starts afresh on an existing file.
TEST(UpdateStateTest, EngineLockIsCreatedEmptyAndExistingContentIsKept) {
  testing::TempWorkspace workspace;
  {
    auto created = open_engine_lock(workspace.root());
    ASSERT_TRUE(created.ok()) << created.error().single_line();
  }
  EXPECT_EQ(testing::read_file(workspace.path("engine.lock")), "");

  workspace.write("engine.lock", "left by the updater");
  auto reopened = open_engine_lock(workspace.root());
  ASSERT_TRUE(reopened.ok());
  EXPECT_EQ(testing::read_file(workspace.path("engine.lock")), "left by the updater");
}

TEST(UpdateStateTest, SymlinkedEngineLockIsRefusedWhereverItPoints) {
  testing::TempWorkspace workspace;
  const auto target = workspace.write("real.lock", "");
  // One target exists and one does not, so the refusal cannot depend on what the link leads to.
  // The remove finds nothing in the first round; in the second it takes away the old link and
  // leaves real.lock alone.
  for (const auto& points_to : {target, workspace.path("nowhere")}) {
    std::filesystem::remove(workspace.path("engine.lock"));
    std::filesystem::create_symlink(points_to, workspace.path("engine.lock"));
    const auto refused = open_engine_lock(workspace.root());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().single_line(), "Refusing symlinked update lock");
  }
  EXPECT_FALSE(std::filesystem::exists(workspace.path("nowhere")));
}

TEST(UpdateStateTest, LockFileOpenNeverFollowsALink) {
  // The check before the open cannot see a link swapped in afterwards; the open itself must refuse it.
  testing::TempWorkspace workspace;
  std::filesystem::create_symlink(workspace.path("elsewhere"), workspace.path("engine.lock"));
  // Goes straight to the platform layer, past the link check in open_engine_lock, so the refusal
  // has to come from the open.
  const auto opened = platform::open_lock_file(workspace.path("engine.lock"));
  ASSERT_FALSE(opened.ok());
  EXPECT_TRUE(platform::is_symlink_refusal(opened.error()));
  EXPECT_FALSE(std::filesystem::exists(workspace.path("elsewhere")));
}

TEST(UpdateStateTest, PendingMarkerIsAnythingThatExistsBehindTheName) {
  testing::TempWorkspace workspace;
  // Absence is a successful answer of false, not an error.
  EXPECT_FALSE(installation_pending(workspace.root()).value());

  std::filesystem::create_symlink(workspace.path("gone.json"), workspace.path("installation-pending.json"));
  EXPECT_FALSE(installation_pending(workspace.root()).value()) << "a dangling link is no marker";
  std::filesystem::remove(workspace.path("installation-pending.json"));

  // Neither content nor type matters: an empty file counts, and so does the folder made below.
  workspace.write("installation-pending.json", "");
  EXPECT_TRUE(installation_pending(workspace.root()).value());
  std::filesystem::remove(workspace.path("installation-pending.json"));

  std::filesystem::create_directory(workspace.path("installation-pending.json"));
  EXPECT_TRUE(installation_pending(workspace.root()).value());
}

TEST(UpdateStateTest, PendingMarkerIsWrittenOnceExactlyAndCleared) {
  testing::TempWorkspace workspace;
  const auto marker = workspace.path("installation-pending.json");
  // The build number goes in as a JSON string, 42 becoming "42", with no spaces and no final
  // newline.
  ASSERT_TRUE(write_pending_marker(workspace.root(), 42).ok());
  EXPECT_EQ(testing::read_file(marker), R"({"previous_build":"42"})");

  // The marker is created exclusively, so build 43 cannot replace the record of build 42.
  const auto again = write_pending_marker(workspace.root(), 43);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().single_line(), "File exists (os error 17)");
  EXPECT_EQ(testing::read_file(marker), R"({"previous_build":"42"})") << "the first marker stays as it was";

  ASSERT_TRUE(clear_pending_marker(workspace.root()).ok());
  EXPECT_FALSE(std::filesystem::exists(marker));
  // Clearing reports a missing marker instead of passing over it, so a caller that does not mind
  // has to test for not_found.
  const auto nothing_to_clear = clear_pending_marker(workspace.root());
  ASSERT_FALSE(nothing_to_clear.ok());
  EXPECT_EQ(nothing_to_clear.error().kind(), ErrorKind::not_found);

  // A link at the marker's name is never written through.
  std::filesystem::create_symlink(workspace.path("elsewhere.json"), marker);
  // Exclusive creation fails on the name itself, even though the link leads nowhere.
  const auto through_link = write_pending_marker(workspace.root(), 42);
  ASSERT_FALSE(through_link.ok());
  EXPECT_EQ(through_link.error().kind(), ErrorKind::already_exists);
  EXPECT_FALSE(std::filesystem::exists(workspace.path("elsewhere.json")));
}

TEST(UpdateStateTest, OneUpdateCheckAtATime) {
  testing::TempWorkspace workspace;
  auto first = lock_update_check(workspace.root());
  ASSERT_TRUE(first.ok()) << first.error().single_line();
  // The conflict shows up inside one process because each call opens the file anew; the lock
  // belongs to the open file, not to the process.
  const auto second = lock_update_check(workspace.root());
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().chain(), (std::vector<std::string>{"Another update check is already running",
                                                              "Resource temporarily unavailable (os error 11)"}));
  first->reset();
  EXPECT_TRUE(lock_update_check(workspace.root()).ok()) << "closing the holder's descriptor ends the lock";

  // Opened without the symbolic-link test, and still never through a link.
  std::filesystem::remove(workspace.path("check.lock"));
  std::filesystem::create_symlink(workspace.path("elsewhere.lock"), workspace.path("check.lock"));
  const auto linked = open_check_lock(workspace.root());
  ASSERT_FALSE(linked.ok());
  // The bare system error of the open, unlike the engine lock, where an earlier check supplies its
  // own words.
  EXPECT_EQ(linked.error().single_line(), "Too many levels of symbolic links (os error 40)");
  EXPECT_FALSE(std::filesystem::exists(workspace.path("elsewhere.lock")));
}

TEST(UpdateStateTest, SyncDirectoryNeedsAFolder) {
  testing::TempWorkspace workspace;
  EXPECT_TRUE(platform::sync_directory(workspace.root()).ok());
  const auto file = workspace.write("plain.txt", "x");
  // A plain file is refused even though it exists and could be opened.
  EXPECT_EQ(platform::sync_directory(file).error().single_line(), "Not a directory (os error 20)");
  EXPECT_EQ(platform::sync_directory(workspace.path("missing")).error().kind(), ErrorKind::not_found);
}

}  // namespace
}  // namespace zuvo
