/*
 * Follows temporary files and folders from creation to one of their ends: dropped, kept, or
 * persisted under a final name. Creation draws random names until one is free, and the returned
 * object owns the entry and removes it when it goes out of scope. Persisting takes that object
 * over and gives back either an open descriptor or an error that still holds the file.
 * write_json_atomic is run with both ways of moving a file to a free name.
 */
#include "video/workspace/temp_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include <gtest/gtest.h>

#include "support/artifact_listing.h"
#include "support/temp_workspace.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

using testing::file_names;

TEST(TempFilesTest, NamesHaveSixCharactersFromTheAlphabet) {
  testing::TempWorkspace workspace;
  const std::regex pattern(R"(\.tmp[A-Za-z0-9]{6})");
  // The file is dropped at the end of its round, which is why the folder is empty after the loop.
  for (int i = 0; i < 50; ++i) {
    auto file = create_temp_file_in(workspace.root());
    ASSERT_TRUE(file.ok());
    EXPECT_TRUE(std::regex_match(file->path().filename().string(), pattern)) << file->path();
  }
  // temp_entry_name just builds a name; nothing is created on disk.
  EXPECT_TRUE(std::regex_match(temp_entry_name("zuvo-performance-", ".json", 6),
                               std::regex(R"(zuvo-performance-[A-Za-z0-9]{6}\.json)")));
  // Dropped files are gone.
  EXPECT_TRUE(file_names(workspace.root()).empty());
}

TEST(TempFilesTest, FilesAreCreatedExclusivelyWithPrivateMode) {
  testing::TempWorkspace workspace;
  auto file = create_temp_file_in(workspace.root());
  ASSERT_TRUE(file.ok());
  struct stat st{};
  ASSERT_EQ(::stat(file->path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The path is still held by `file`, so a second open must fail instead of sharing it. The
  // message adds the path, which the plain system error lacks.
  const auto again = open_temp_file(file->path(), std::nullopt, false, false);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().kind(), ErrorKind::already_exists);
  EXPECT_EQ(again.error().message(), "File exists (os error 17) at path " + file->path().string());
}

TEST(TempFilesTest, GivesUpAfterEveryCandidateNameIsTaken) {
  testing::TempWorkspace workspace;
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // One file for each of the 62 one-character endings, so whatever name is drawn after "x" is
  // taken and the retries must run out.
  for (char c : alphabet) workspace.write(std::string("x") + c, "");
  TempBuilder builder;
  builder.prefix = "x";
  builder.random_length = 1;
  const auto failed = create_temp_file_with(builder, workspace.root());
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind(), ErrorKind::already_exists);
  // After the retries the error names the folder, as no single entry is to blame.
  EXPECT_EQ(failed.error().message(), "too many temporary files exist at path " + workspace.root().string());

  // Without random characters there is exactly one attempt.
  builder.random_length = 0;
  // With a fixed name another try could not turn out differently, so the plain system error comes
  // back with the path of that entry.
  builder.prefix = "xA";
  EXPECT_EQ(create_temp_file_with(builder, workspace.root()).error().message(),
            "File exists (os error 17) at path " + workspace.path("xA").string());
}

TEST(TempFilesTest, OtherCreationFailuresReturnAtOnceWithTheEntryPath) {
  testing::TempWorkspace workspace;
  const auto file = workspace.write("plain-file", "");
  // The parent is a file, so a different name would not help and this is not retried. Just the
  // start of the message is compared, because the rest of the name is random.
  const auto failed = create_temp_file_in(file);
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(failed.error().message().starts_with("Not a directory (os error 20) at path " + file.string() + "/.tmp"))
      << failed.error().message();
  // Root is not stopped by permission bits, so the check would fail when the tests run as root.
  if (::geteuid() != 0) {
    fs::create_directory(workspace.path("locked"));
    fs::permissions(workspace.path("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(create_temp_file_in(workspace.path("locked")).error().kind(), ErrorKind::permission_denied);
  }
}

TEST(TempFilesTest, FoldersAreRemovedWithTheirContentsUnlessKept) {
  testing::TempWorkspace workspace;
  fs::path dropped_path;
  {
    auto folder = create_temp_dir_in(TempBuilder{}, workspace.root());
    ASSERT_TRUE(folder.ok());
    dropped_path = folder->path();
    fs::create_directories(dropped_path / "inner/deeper");
    // write takes paths relative to the workspace root, so the absolute path is converted first.
    workspace.write(fs::relative(dropped_path / "inner/deeper/file.wav", workspace.root()).string(), "x");
    // The link points to the workspace that holds the folder. A removal that followed it would
    // delete the whole workspace.
    fs::create_symlink(workspace.root(), dropped_path / "link-out");
  }
  EXPECT_FALSE(fs::exists(dropped_path));
  EXPECT_TRUE(fs::exists(workspace.root()));  // the link was removed, not followed

  TempBuilder keep;
  // Keeping can be decided before creation through this flag, or afterwards with keep_temp_dir,
  // which takes the folder over and returns its path.
  keep.keep = true;
  fs::path kept_path;
  {
    auto folder = create_temp_dir_in(keep, workspace.root());
    kept_path = folder->path();
  }
  EXPECT_TRUE(fs::is_directory(kept_path));
  {
    auto folder = create_temp_dir_in(TempBuilder{}, workspace.root());
    kept_path = keep_temp_dir(std::move(folder).value());
  }
  EXPECT_TRUE(fs::is_directory(kept_path));
}

TEST(TempFilesTest, ScratchFoldersArePrivateAndInTheSystemTemporaryFolder) {
  testing::TempWorkspace workspace;
  ::setenv("TMPDIR", workspace.root().c_str(), 1);
  // TMPDIR applies to the whole process, so it is set just around this call and removed before an
  // ASSERT can leave the test.
  auto scratch = create_scratch_dir();
  ::unsetenv("TMPDIR");
  ASSERT_TRUE(scratch.ok());
  EXPECT_EQ(scratch->path().parent_path(), workspace.root());
  // Owner rights and nothing for group or others, that is 0700.
  EXPECT_EQ(fs::status(scratch->path()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(TempFilesTest, ParentFolderFollowsComponents) {
  // No value means there is no parent at all; an empty path, as for "a.json", means the current
  // folder. Callers have to tell the two apart.
  EXPECT_FALSE(parent_folder("/").has_value());
  EXPECT_FALSE(parent_folder("").has_value());
  EXPECT_EQ(parent_folder("a.json"), fs::path());
  EXPECT_EQ(parent_folder("/a.json"), fs::path("/"));
  EXPECT_EQ(parent_folder("dir/a.json"), fs::path("dir"));
  // Doubled and trailing slashes do not count as components, so the parent is "dir";
  // std::filesystem's parent_path would give "dir//sub" here.
  EXPECT_EQ(parent_folder("dir//sub/"), fs::path("dir"));
}

// The parameter says whether the link fallback is forced in place of the exclusive rename, so both
// must pass the same tests.
class WriteJsonAtomicTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { platform::force_rename_link_fallback(GetParam()); }
  // The switch lives outside the fixture, so leaving it on would change the tests that run
  // afterwards.
  void TearDown() override { platform::force_rename_link_fallback(false); }
};

TEST_P(WriteJsonAtomicTest, WritesCompactJsonToAFreeName) {
  testing::TempWorkspace workspace;
  const auto target = workspace.path("plan.json");
  ASSERT_TRUE(write_json_atomic(target, Json{{"b", Json::array({1, 2})}, {"a", "x y"}}).ok());
  // Keys come out sorted, "a" before "b" although given the other way round, and without spaces.
  EXPECT_EQ(testing::read_file(target), R"({"a":"x y","b":[1,2]})");
  EXPECT_EQ(file_names(workspace.root()), std::set<std::string>{"plan.json"});
}

TEST_P(WriteJsonAtomicTest, NeverReplacesAnExistingTarget) {
  testing::TempWorkspace workspace;
  const auto target = workspace.write("plan.json", "original bytes");
  const auto failed = write_json_atomic(target, Json{{"a", 1}});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "failed to persist temporary file: File exists (os error 17)");
  EXPECT_EQ(failed.error().kind(), ErrorKind::already_exists);
  EXPECT_EQ(testing::read_file(target), "original bytes");
  // The temporary file has to go on failure too, so the listing shows the target alone.
  EXPECT_EQ(file_names(workspace.root()), std::set<std::string>{"plan.json"});
}

// Bool() gives false and true, so each of the two tests runs twice.
INSTANTIATE_TEST_SUITE_P(ExclusiveRenameAndLinkFallback, WriteJsonAtomicTest, ::testing::Bool());

TEST(TempFilesTest, WriteJsonAtomicNeedsAParent) {
  EXPECT_EQ(write_json_atomic("/", Json::object()).error().message(), "missing parent");
}

TEST(TempFilesTest, PersistErrorHoldsTheTemporaryFileUntilDropped) {
  testing::TempWorkspace workspace;
  const auto target = workspace.write("taken", "x");
  auto file = create_temp_file_in(workspace.root());
  const auto temp_path = file->path();
  // Takes ownership of the temporary file; from here on `outcome` is responsible for it.
  auto outcome = persist_temp_file_noclobber(std::move(file).value(), target);
  ASSERT_TRUE(std::holds_alternative<PersistError>(outcome));
  EXPECT_TRUE(fs::exists(temp_path));
  // The file disappears while `outcome` is still in scope, so into_error itself drops it and
  // leaves a plain error. Whoever wants to retry must do so before this call.
  const Error error = std::get<PersistError>(std::move(outcome)).into_error();
  EXPECT_FALSE(fs::exists(temp_path));
  EXPECT_EQ(error.message(), "failed to persist temporary file: File exists (os error 17)");

  // The new temporary file is empty, so the target's "x" gives way to empty content. Success hands
  // back the open descriptor.
  auto replaced = persist_temp_file_replacing(std::move(create_temp_file_in(workspace.root())).value(), target);
  ASSERT_TRUE(std::holds_alternative<platform::Fd>(replaced));
  EXPECT_EQ(testing::read_file(target), "");
}

}  // namespace
}  // namespace zuvo
