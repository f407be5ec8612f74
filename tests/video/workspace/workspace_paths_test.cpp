/*
 * Checks the rules that turn names given by a caller into paths. Relative input is first judged as
 * text, then resolved through links and compared with the workspace root, and video input must
 * also be a file with a known extension. Output names go through a stricter character check before
 * the artifact folder is looked at. Messages repeat the path as the caller gave it, not the
 * resolved one.
 */
#include "video/workspace/workspace_paths.h"

#include <gtest/gtest.h>

#include "support/temp_workspace.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

// Two overloads, for Status and for Result<T>, let a table expect success as "<ok>" next to the
// error texts.
std::string message_of(const Status& status) { return status.ok() ? "<ok>" : status.error().message(); }
template <class T>
std::string message_of(const Result<T>& result) {
  return result.ok() ? "<ok>" : result.error().message();
}

TEST(WorkspacePathsTest, RelativePathShape) {
  // Blanks matter just for the emptiness check and are not trimmed off, so " /leading-blank" is a
  // relative path whose first folder is a single blank. A ".." is refused wherever it stands as a
  // whole component, even if the path would end up inside the root again; "..name" is an ordinary
  // name.
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {"", "path must not be empty"},
      {"   ", "path must not be empty"},
      {"\t\xE3\x80\x80", "path must not be empty"},
      {"/etc/passwd", "path must be relative to the configured workspace root"},
      {"a/../a/clip.mp4", "path traversal is not allowed"},
      {"..", "path traversal is not allowed"},
      {"a/..//", "path traversal is not allowed"},
      {" /leading-blank", "<ok>"},
      {"./clip.mp4", "<ok>"},
      {"a//b/./c/", "<ok>"},
      {"..name", "<ok>"},
  };
  for (const auto& c : cases) EXPECT_EQ(message_of(check_relative_path(c.path)), c.message) << c.path;
}

TEST(WorkspacePathsTest, ResolvesInsideTheRootOnly) {
  // A separate tree beside the workspace, so that links into it really leave the root.
  testing::TempWorkspace outside;
  testing::TempWorkspace workspace;
  workspace.write("media/clip.mp4", "x");
  workspace.write("media/clip.bin", "x");
  workspace.write(" /x.mp4", "x");
  outside.write("secret.mp4", "x");
  fs::create_directory_symlink(outside.root(), workspace.path("escape"));
  fs::create_symlink(outside.path("secret.mp4"), workspace.path("link.mp4"));
  fs::create_symlink(workspace.path("media/clip.bin"), workspace.path("renamed.mp4"));
  fs::create_directory(workspace.path("folder.mp4"));

  EXPECT_EQ(resolve_in_workspace(workspace.root(), ".").value(), workspace.root());
  // The doubled slash is gone from the result, so equal files give equal paths.
  EXPECT_EQ(resolve_in_workspace(workspace.root(), "media//clip.mp4").value(), workspace.path("media/clip.mp4"));
  EXPECT_EQ(resolve_in_workspace(workspace.root(), " /x.mp4").value(), workspace.path(" /x.mp4"));

  const auto missing = resolve_in_workspace(workspace.root(), "media/none.mp4");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().single_line(),
            "path does not exist: media/none.mp4: No such file or directory (os error 2)");

  // The text has no ".." and passes the shape check. It is the resolved target, reached through
  // the linked folder, that lies outside the root.
  EXPECT_EQ(message_of(resolve_in_workspace(workspace.root(), "escape/secret.mp4")),
            "path escapes the configured workspace root: escape/secret.mp4");
  EXPECT_EQ(message_of(resolve_video_input(workspace.root(), "link.mp4")),
            "path escapes the configured workspace root: link.mp4");
  // The name has a video extension, so it is the file type that is refused.
  EXPECT_EQ(message_of(resolve_video_input(workspace.root(), "folder.mp4")), "input path is not a file: folder.mp4");
  // The extension is the resolved file's, not the link's.
  EXPECT_EQ(message_of(resolve_video_input(workspace.root(), "renamed.mp4")),
            "unsupported video extension for: renamed.mp4");
  EXPECT_EQ(resolve_video_input(workspace.root(), "media/clip.mp4").value(), workspace.path("media/clip.mp4"));
}

TEST(WorkspacePathsTest, VideoExtensions) {
  // The last component decides, without regard to case. "clip.mp4.part" ends in another extension,
  // ".mp4" is a bare name without one, and a trailing slash is ignored, so "dir/clip.mp4/" still
  // counts.
  const struct {
    const char* path;
    bool video;
  } cases[] = {
      {"CLIP.MOV", true},     {"clip.WebM", true},     {"a/b.mpeg", true},  {"x.m4v", true},
      {"clip.mp4.part", false}, {".mp4", false},       {"clip.", false},    {"clip", false},
      {"clip.mp4v", false},   {"clip.mp", false},      {"dir.mp4/..", false}, {"dir/clip.mp4/", true},
      {"bad.\xFFmp4", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_video_extension(c.path), c.video) << c.path;
}

TEST(WorkspacePathsTest, DisplayPaths) {
  const fs::path root = "/work/space";
  EXPECT_EQ(workspace_display_path(root, root), "");
  EXPECT_EQ(workspace_display_path(root, "/work/space/a/b.mp4"), "a/b.mp4");
  // The root is a prefix of this string but not of its components, so the path counts as outside
  // and is shown whole.
  EXPECT_EQ(workspace_display_path(root, "/work/spaces/b.mp4"), "/work/spaces/b.mp4");
  EXPECT_EQ(workspace_display_path(root, "/elsewhere/b.mp4"), "/elsewhere/b.mp4");
  // A byte that is not valid UTF-8 is shown as the replacement character, which takes three bytes.
  // The result is for display and no longer opens the file.
  EXPECT_EQ(workspace_display_path(root, "/work/space/bad\xFF.mp4"), "bad\xEF\xBF\xBD.mp4");
}

TEST(WorkspacePathsTest, OutputNames) {
  const std::string safe = "output_name must be a safe filename using letters, numbers, dash, underscore, or dot";
  const struct {
    std::string name;
    std::string message;
  } cases[] = {
      {std::string(116, 'a') + ".mp4", "<ok>"},
      {std::string(117, 'a') + ".mp4", safe},
      {"", safe},
      {"a..b.mp4", "<ok>"},
      {"take_2-final.mp4", "<ok>"},
      {".hidden.mp4", safe},
      {"a b.mp4", safe},
      {"a/b.mp4", safe},
      {"caf\xC3\xA9.mp4", safe},
  };
  for (const auto& c : cases) EXPECT_EQ(message_of(check_output_name(c.name)), c.message) << c.name;
}

TEST(WorkspacePathsTest, NewArtifactPaths) {
  testing::TempWorkspace artifacts;
  // The extension is compared without regard to case, and the caller's spelling is kept in the
  // path.
  EXPECT_EQ(new_artifact_path(artifacts.root(), "Result.MP4", "mp4").value(), artifacts.path("Result.MP4"));
  EXPECT_EQ(message_of(new_artifact_path(artifacts.root(), "result.mov", "mp4")), "output_name must end with .mp4");
  EXPECT_EQ(message_of(new_artifact_path(artifacts.root(), "result", "mp4")), "output_name must end with .mp4");
  EXPECT_EQ(message_of(new_artifact_path(artifacts.root(), "a b.mp4", "mp4")),
            "output_name must be a safe filename using letters, numbers, dash, underscore, or dot");

  artifacts.write("taken.mp4", "x");
  fs::create_directory(artifacts.path("folder.mp4"));
  fs::create_symlink(artifacts.path("nowhere"), artifacts.path("dangling.mp4"));
  EXPECT_EQ(message_of(new_artifact_path(artifacts.root(), "taken.mp4", "mp4")),
            "artifact already exists; choose a new output_name: taken.mp4");
  EXPECT_EQ(message_of(new_artifact_path(artifacts.root(), "folder.mp4", "mp4")),
            "artifact already exists; choose a new output_name: folder.mp4");
  // A link to nothing counts as free at this stage. Publishing under such a name is what fails, as
  // the reservation tests show.
  EXPECT_TRUE(new_artifact_path(artifacts.root(), "dangling.mp4", "mp4").ok());
}

}  // namespace
}  // namespace zuvo
