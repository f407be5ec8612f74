// The words that choose clients, and the bundle layout read from the launcher's path.
#include <gtest/gtest.h>

#include "pellan/bundle_paths.h"
#include "pellan/client_choice.h"

namespace zuvo::pellan {
namespace {

// One message serves a cancelled dialog and an unknown word alike, because both reach the parser
// as text that matches no choice.
constexpr std::string_view kInvalidSelection =
    "Choose Claude Desktop, Codex, or both; setup cancelled or invalid selection";

// Matching is on the whole text, with no trimming or case folding. The joined form needs a comma
// and one blank, in either order of the two clients, so a caller has to strip the line end from a
// dialog's answer before parsing it.
TEST(ClientChoiceTest, ExactWordsOnly) {
  const struct {
    std::string_view text;
    std::optional<ClientChoice> choice;
  } cases[] = {
      {"--connect-claude", ClientChoice::claude_desktop},
      {"Claude Desktop", ClientChoice::claude_desktop},
      {"--connect-codex", ClientChoice::codex},
      {"Codex", ClientChoice::codex},
      {"--connect-both", ClientChoice::both},
      {"Claude Desktop, Codex", ClientChoice::both},
      {"Codex, Claude Desktop", ClientChoice::both},
      // The dialog's Cancel, other letter case, and untrimmed text are refused.
      {"false", std::nullopt},
      {"codex", std::nullopt},
      {"Codex ", std::nullopt},
      {"Claude Desktop,Codex", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_client_choice(c.text);
    // Success is asserted before the value is read, and failure before the error is, since reading
    // the wrong side of a result has no meaning here.
    if (c.choice) {
      ASSERT_TRUE(parsed.ok()) << c.text;
      EXPECT_EQ(*parsed, *c.choice) << c.text;
    } else {
      ASSERT_FALSE(parsed.ok()) << c.text;
      EXPECT_EQ(parsed.error().single_line(), kInvalidSelection) << c.text;
    }
  }
}

// The first component must equal "Volumes" as a whole and the path must be absolute.
// "/VolumesX/..." begins with the same eight characters yet is not under it, so a plain prefix
// test would give the wrong answer.
TEST(BundlePathsTest, VolumesByComponent) {
  const struct {
    std::string_view path;
    bool under_volumes;
  } cases[] = {
      {"/Volumes", true},
      {"/Volumes/", true},
      {"/Volumes/Zuvo/Zuvo Local Test.app/Contents/MacOS/pellan", true},
      {"/VolumesX/Zuvo Local Test.app/Contents/MacOS/pellan", false},
      {"/Applications/Volumes/pellan", false},
      {"/volumes/Zuvo/pellan", false},
      {"Volumes/Zuvo/pellan", false},
      {"/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_under_volumes(c.path), c.under_volumes) << c.path;
}

// The test creates none of these folders, so the results follow from the launcher's path: its
// parent is the MacOS folder, the next one up is Contents, and Resources is a sibling of MacOS.
TEST(BundlePathsTest, FoldersAroundTheLauncher) {
  const auto bundle = bundle_paths_of("/Applications/Zuvo Local Test.app/Contents/MacOS/pellan");
  ASSERT_TRUE(bundle.ok());
  EXPECT_EQ(bundle->macos, "/Applications/Zuvo Local Test.app/Contents/MacOS");
  EXPECT_EQ(bundle->contents, "/Applications/Zuvo Local Test.app/Contents");
  EXPECT_EQ(bundle->resources, "/Applications/Zuvo Local Test.app/Contents/Resources");
  EXPECT_EQ(app_folder_of(*bundle).value(), "/Applications/Zuvo Local Test.app");
}

}  // namespace
}  // namespace zuvo::pellan
