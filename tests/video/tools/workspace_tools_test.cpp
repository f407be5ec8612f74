/*
 * Checks listing a folder's videos page by page and exporting a rendered video out of the artifact
 * folder. Both functions are called directly, with a fresh temporary workspace of small real files
 * standing in for media. Name derivation is tested first on bare path strings, and the export
 * tests then use the same rule through actual copies. Failures come back as values, not
 * exceptions, and their message text is compared, so rewording an error means updating the
 * expectations here.
 */
#include "video/tools/workspace_tools.h"

#include <gtest/gtest.h>

#include "support/temp_workspace.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

// Keeps the listing's order, so comparing the result with a vector checks sorting as well as
// membership.
std::vector<std::string> paths_of(const MediaListing& listing) {
  std::vector<std::string> paths;
  for (const auto& file : listing.files) paths.push_back(file.path);
  return paths;
}

// A missing limit or offset leaves the record's own default in place, which lets the tests
// exercise those defaults instead of repeating them.
ListMediaArgs page(std::optional<std::string> directory, std::optional<std::uint64_t> limit,
                   std::optional<std::uint64_t> offset) {
  ListMediaArgs args;
  args.directory = std::move(directory);
  if (limit) args.limit = *limit;
  if (offset) args.offset = *offset;
  return args;
}

// Numbering from 100 to 129 gives every name three digits, so byte order and numeric order agree;
// with 0 to 29, clip10 would sort before clip2. With 30 files and no limit given, the first page
// holds 25 and names 25 as the next offset, and the page at 25 holds the remaining 5. Offset 40 is
// past the end and yields an empty page, not an error, with the total still 30.
TEST(ListMediaTest, PagesThroughThirtyFiles) {
  testing::TempWorkspace workspace;
  for (int i = 0; i < 30; ++i) workspace.write("clips/clip" + std::to_string(100 + i) + ".mp4", "x");
  const struct {
    std::optional<std::uint64_t> offset;
    std::uint64_t count;
    bool has_more;
    std::optional<std::uint64_t> next_offset;
  } cases[] = {{std::nullopt, 25, true, 25}, {25, 5, false, std::nullopt}, {40, 0, false, std::nullopt}};
  for (const auto& c : cases) {
    const auto listing = list_media(workspace.root(), page("clips", std::nullopt, c.offset));
    ASSERT_TRUE(listing.ok()) << listing.error().message();
    EXPECT_EQ(listing->total_count.value, 30u);
    EXPECT_EQ(listing->count.value, c.count);
    EXPECT_EQ(listing->has_more, c.has_more);
    // The offset is unwrapped only when present, so a last page that wrongly offered a next offset
    // would fail against nullopt.
    EXPECT_EQ(listing->next_offset ? std::optional<std::uint64_t>(listing->next_offset->value) : std::nullopt,
              c.next_offset);
  }
  const auto first = list_media(workspace.root(), page("clips", 2, std::nullopt));
  EXPECT_EQ(paths_of(*first), (std::vector<std::string>{"clips/clip100.mp4", "clips/clip101.mp4"}));
}

// Byte order puts '.' before 'B' and capitals before small letters. A name that is nothing but
// ".mp4" has no extension and is skipped, as are the directory named folder.mp4 and the file in
// the subfolder.
TEST(ListMediaTest, ListsOnlyVideoFilesOfTheOneFolderInByteOrder) {
  testing::TempWorkspace workspace;
  workspace.write("a.mp4", "x");
  workspace.write("B.mp4", "xyz");
  workspace.write(".take.mp4", "x");
  workspace.write(".mp4", "x");
  workspace.write("notes.txt", "x");
  workspace.write("clip.mp4.part", "x");
  workspace.write("sub/deep.mp4", "x");
  fs::create_directory(workspace.path("folder.mp4"));
  // The link's own name decides: its extension is matched without regard to case, and it is listed
  // because its target exists. The dangling link has a video extension too but is left out.
  fs::create_symlink(workspace.path("a.mp4"), workspace.path("link.MOV"));
  fs::create_symlink(workspace.path("missing.mp4"), workspace.path("dangling.mp4"));

  const auto listing = list_media(workspace.root(), ListMediaArgs{});
  ASSERT_TRUE(listing.ok());
  EXPECT_EQ(listing->directory, ".");
  EXPECT_EQ(paths_of(*listing), (std::vector<std::string>{".take.mp4", "B.mp4", "a.mp4", "link.MOV"}));
  // Index 1 is B.mp4, whose content "xyz" is three bytes long.
  EXPECT_EQ(listing->files[1].size_bytes.value, 3u);
  // A link is listed with the size of the link itself.
  EXPECT_EQ(listing->files[3].size_bytes.value, workspace.path("a.mp4").string().size());
}

TEST(ListMediaTest, Refusals) {
  testing::TempWorkspace workspace;
  workspace.write("file.mp4", "x");
  // Reduces both outcomes to one string; "<ok>" marks success, so an unexpected acceptance shows
  // up plainly in the comparison.
  const auto message = [&](ListMediaArgs args) {
    const auto listing = list_media(workspace.root(), args);
    return listing.ok() ? std::string("<ok>") : listing.error().single_line();
  };
  // The limit is checked before the folder is looked at.
  EXPECT_EQ(message(page("absent", 0, std::nullopt)), "limit must be between 1 and 100");
  // 0 and 101 are the nearest values outside the range, and the last case accepts 100, so the
  // upper bound is inclusive.
  EXPECT_EQ(message(page("absent", 101, std::nullopt)), "limit must be between 1 and 100");
  EXPECT_EQ(message(page("file.mp4", std::nullopt, std::nullopt)), "directory is not a directory: file.mp4");
  EXPECT_EQ(message(page("../x", std::nullopt, std::nullopt)), "path traversal is not allowed");
  EXPECT_EQ(message(page(".", 100, std::nullopt)), "<ok>");
}

TEST(ExportArtifactTest, DerivedNames) {
  const struct {
    const char* source;
    const char* artifact;
    const char* expected;
  } cases[] = {
      {"/w/interview-A-Roll.mov", "/w/.marlet/artifacts/cut.MP4", "interview-b-roll.mp4"},
      {"/w/take_a_roll.mp4", "/w/.marlet/artifacts/cut.mp4", "take_b_roll.mp4"},
      {"/w/mixed-a_roll.mp4", "/w/.marlet/artifacts/cut.mp4", "mixed-b_roll.mp4"},
      {"/w/talk.mov", "/w/.marlet/artifacts/cut.mp4", "talk-edited.mp4"},
      {"/w/a-roll.mp4", "/w/.marlet/artifacts/cut.mov", "a-roll-edited.mov"},
      {"/w/.mp4", "/w/.marlet/artifacts/cut.mp4", ".mp4-edited.mp4"},
      {"/w/caf\xC3\xA9.mp4", "/w/.marlet/artifacts/cut.mp4", "source filename is not ASCII; provide output_name explicitly"},
      {"/w/talk.mp4", "/w/.marlet/artifacts/cut", "artifact_path does not have a valid extension"},
  };
  for (const auto& c : cases) {
    const auto name = derived_export_name(c.source, c.artifact);
    // The expected column holds either a name or an error message, whichever the case should
    // produce.
    EXPECT_EQ(name.ok() ? *name : name.error().message(), c.expected) << c.source;
  }
}

// Sets up one artifact, two sources and one video that lies in the workspace but outside the
// artifact folder. The files hold plain text, which is enough because an export copies bytes.
class ExportArtifactFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    workspace_.write(".marlet/artifacts/cut.mp4", "rendered bytes");
    workspace_.write("media/interview-a-roll.mp4", "source");
    workspace_.write("media/talk show.mp4", "source");
    workspace_.write("elsewhere.mp4", "not an artifact");
    fs::create_directory(workspace_.path("exports"));
    artifacts_ = workspace_.path(".marlet/artifacts");
  }
  // Gives the output path on success and the error text otherwise, so each refusal can be checked
  // in one line.
  std::string outcome(ExportArtifactArgs args) {
    const auto exported = export_artifact(workspace_.root(), artifacts_, args);
    return exported.ok() ? exported->output_path : exported.error().single_line();
  }
  // Leaves the output name and destination folder unset, which selects the derived name and the
  // source's own folder.
  static ExportArtifactArgs args(std::string artifact, std::string source) {
    ExportArtifactArgs out;
    out.artifact_path = std::move(artifact);
    out.source_path = std::move(source);
    return out;
  }

  testing::TempWorkspace workspace_;
  fs::path artifacts_;
};

TEST_F(ExportArtifactFixture, CopiesBesideTheSourceUnderTheDerivedName) {
  const auto exported =
      export_artifact(workspace_.root(), artifacts_, args(".marlet/artifacts/cut.mp4", "media/interview-a-roll.mp4"));
  ASSERT_TRUE(exported.ok()) << exported.error().single_line();
  EXPECT_EQ(exported->output_path, "media/interview-b-roll.mp4");
  // 14 is the length of "rendered bytes", so the size reported is that of the copied artifact and
  // not of the 6-byte source.
  EXPECT_EQ(exported->size_bytes.value, 14u);
  EXPECT_TRUE(exported->used_default_name);
  EXPECT_TRUE(exported->used_source_directory);
  EXPECT_EQ(testing::read_file(workspace_.path("media/interview-b-roll.mp4")), "rendered bytes");

  // A second export to the same name leaves the first untouched.
  workspace_.write(".marlet/artifacts/other.mp4", "other bytes");
  // Both artifacts derive their export name from the same source and so collide. The different
  // content would reveal an overwrite.
  const std::string again = outcome(args(".marlet/artifacts/other.mp4", "media/interview-a-roll.mp4"));
  EXPECT_EQ(again, "export destination already exists or cannot be created: media/interview-b-roll.mp4: File exists (os error 17)");
  EXPECT_EQ(testing::read_file(workspace_.path("media/interview-b-roll.mp4")), "rendered bytes");
}

// The .MP4 extension is accepted for an .mp4 artifact, so the match ignores case, and the chosen
// name is kept exactly as typed. Each flag turns false because its default was replaced.
TEST_F(ExportArtifactFixture, ChosenNameAndFolder) {
  auto chosen = args(".marlet/artifacts/cut.mp4", "media/interview-a-roll.mp4");
  chosen.output_name = "result.MP4";
  chosen.destination_directory = "exports";
  const auto exported = export_artifact(workspace_.root(), artifacts_, chosen);
  ASSERT_TRUE(exported.ok());
  EXPECT_EQ(exported->output_path, "exports/result.MP4");
  EXPECT_FALSE(exported->used_default_name);
  EXPECT_FALSE(exported->used_source_directory);
}

TEST_F(ExportArtifactFixture, Refusals) {
  // Takes the base by value, so every case starts from an unchanged cut.
  const auto with = [](ExportArtifactArgs base, std::optional<std::string> name, std::optional<std::string> folder) {
    base.output_name = std::move(name);
    base.destination_directory = std::move(folder);
    return base;
  };
  const auto cut = args(".marlet/artifacts/cut.mp4", "media/interview-a-roll.mp4");
  EXPECT_EQ(outcome(args("elsewhere.mp4", "media/interview-a-roll.mp4")),
            "artifact_path must be a rendered video under .marlet/artifacts");
  EXPECT_EQ(outcome(with(cut, "result.mov", std::nullopt)), "output_name must keep the artifact's .mp4 extension");
  // With no folder given, this name resolves to the source file itself. It gets its own message,
  // not the one for a destination that already exists.
  EXPECT_EQ(outcome(with(cut, "interview-a-roll.mp4", std::nullopt)),
            "export destination must differ from the source and artifact paths");
  EXPECT_EQ(outcome(with(cut, std::nullopt, "media/interview-a-roll.mp4")),
            "destination_directory is not a directory: media/interview-a-roll.mp4");
  // The derived name would be "talk show-edited.mp4". It passes through the same filename check as
  // a chosen one, so the space is refused even though the caller gave no output_name.
  EXPECT_EQ(outcome(args(".marlet/artifacts/cut.mp4", "media/talk show.mp4")),
            "output_name must be a safe filename using letters, numbers, dash, underscore, or dot");
  EXPECT_EQ(outcome(args(".marlet/artifacts/cut.mp4", "media/none.mp4")),
            "path does not exist: media/none.mp4: No such file or directory (os error 2)");
  // Nothing was created by the refused calls.
  EXPECT_FALSE(fs::exists(workspace_.path("media/interview-b-roll.mp4")));
}

}  // namespace
}  // namespace zuvo
