/*
 * Writes small JSON files into a temporary workspace, loads each with load_saved_caption_style and
 * checks how the file's style merges with the style a layer brings. loaded_text turns either
 * result into a string, compact JSON on success and the error line on failure, so accepted and
 * refused cases fit in one table. The tests cover the merge, then malformed files and bad paths,
 * then the size limit.
 */
#include "captions/saved_caption_style.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "captions/caption_style_check.h"
#include "support/artifact_listing.h"
#include "support/outcome_text.h"
#include "support/temp_workspace.h"

namespace zuvo {
namespace {

// Parsing alone has to accept layers that the load later refuses, such as a width of 96.5, the
// colour "gold" or both sizes at once. If parsing does fail, the test is marked failed and an
// empty style lets the caller carry on.
CaptionStyle layer_style_of(const char* json) {
  auto style = caption_style_from_value(Json::parse(json));
  EXPECT_TRUE(style.ok()) << json;
  return style.ok() ? *style : CaptionStyle{};
}

std::string loaded_text(const testing::TempWorkspace& workspace, const char* style_path, const char* layer) {
  auto loaded = load_saved_caption_style(workspace.root(), style_path, layer_style_of(layer));
  if (!loaded.ok()) return loaded.error().single_line();
  return to_compact_json(caption_style_to_value(*loaded));
}

// The merged style as the compact value of the style it equals.
std::string style_text(const char* json) { return to_compact_json(caption_style_to_value(layer_style_of(json))); }

// A member set in the layer replaces the file's, and one the layer leaves out comes from the file.
// The two ways to give a size count as one choice: a layer with font_size 84 drops the file's
// font_size_percent 6, and a layer with font_size_percent 9 drops the file's font_size. Without
// that the merged style would hold both and be refused.
TEST(SavedCaptionStyleTest, TheLayersOwnMembersAndSizeUnitWinTheMerge) {
  testing::TempWorkspace workspace;
  workspace.write("percent.json", R"({"name": "Legacy", "style": {"font_size_percent": 6, "font": "serif",
      "text_color": "#112233", "uppercase": true, "max_width_percent": 50}})");
  // A reference height of 1920 allows at most 480 pixels, a quarter of it. The 80 here passes,
  // while the 500 a layer puts over it below is refused after the merge.
  workspace.write("unit.json", R"({"name": "Unit", "style": {"font_size": ["em", 80, 1920], "fit_policy": "shrink",
      "outline_color": "#445566"}})");
  // The top level is an array whose one element is the style, and the load takes it in place of an
  // object with a style member.
  workspace.write("array.json", R"([{"font": "mono"}])");
  // Expected styles pass through the same parse and print as loaded ones, so the order of members
  // in these literals does not matter.
  const struct {
    const char* file;
    const char* layer;
    std::string expected;
  } cases[] = {
      {"percent.json", R"({"font_size": ["chatcut", 84, 1920]})",
       style_text(R"({"font_size": ["chatcut", 84, 1920], "font": "serif", "text_color": "#112233",
           "uppercase": true, "max_width_percent": 50})")},
      {"unit.json", R"({"font_size_percent": 9})",
       style_text(R"({"font_size_percent": 9, "fit_policy": "shrink", "outline_color": "#445566"})")},
      {"percent.json", R"({"text_color": "#FFCC00"})",
       style_text(R"({"font_size_percent": 6, "font": "serif", "text_color": "#FFCC00", "uppercase": true,
           "max_width_percent": 50})")},
      {"percent.json", "{}",
       style_text(R"({"font_size_percent": 6, "font": "serif", "text_color": "#112233", "uppercase": true,
           "max_width_percent": 50})")},
      {"array.json", R"({"uppercase": false})", style_text(R"({"font": "mono", "uppercase": false})")},
      // Both sizes in the layer fail, whatever the file holds.
      {"percent.json", R"({"font_size": ["em", 80, 1920], "font_size_percent": 7})",
       "choose font_size OR legacy font_size_percent, not both"},
      {"unit.json", R"({"font_size": ["em", 80, 1920], "font_size_percent": 7})",
       "choose font_size OR legacy font_size_percent, not both"},
      // The merged style passes the tests of a saved one.
      {"percent.json", R"({"max_width_percent": 96.5})", "max_width_percent must be between 10 and 96"},
      {"percent.json", R"({"highlight_color": "gold"})", "caption colours must use #RRGGBB"},
      {"unit.json", R"({"font_size": ["em", 500, 1920]})",
       "font_size requires a positive reference_height and pixels in (0, 25% of reference_height]"},
  };
  for (const auto& c : cases) EXPECT_EQ(loaded_text(workspace, c.file, c.layer), c.expected) << c.file << c.layer;
}

TEST(SavedCaptionStyleTest, RefusesFilesThatAreNoSavedStyle) {
  testing::TempWorkspace workspace;
  workspace.write("name-only.json", R"({"name": "x"})");
  workspace.write("twice.json", "{\"style\": {},\n \"style\": {}}");
  workspace.write("bad-member.json", "{\"name\": \"x\",\n \"style\": {\"shadow\": \"Soft\"}}");
  // This file is well-formed and fails on a limit, so its message lacks the "invalid Zuvo JSON
  // document" prefix that the three files above get.
  workspace.write("bad-style.json", R"({"style": {"line_spacing": 5}})");
  // Neither missing.json nor ../outside.json is written by the test. The second gets the traversal
  // message rather than the missing-file one, so the path's shape is judged first.
  const struct {
    const char* file;
    const char* message;
  } cases[] = {
      {"name-only.json", "invalid Zuvo JSON document: missing field `style` at line 1 column 13"},
      {"twice.json", "invalid Zuvo JSON document: duplicate field `style` at line 2 column 8"},
      {"bad-member.json",
       "invalid Zuvo JSON document: unknown variant `Soft`, expected one of `none`, `soft`, `hard` at line 2 "
       "column 27"},
      {"bad-style.json", "line_spacing must be 0.9 to 2"},
      {"missing.json", "path does not exist: missing.json: No such file or directory (os error 2)"},
      {"../outside.json", "path traversal is not allowed"},
  };
  for (const auto& c : cases) EXPECT_EQ(loaded_text(workspace, c.file, "{}"), c.message) << c.file;
}

TEST(SavedCaptionStyleTest, TheSizeLimitComesBeforeTheRead) {
  testing::TempWorkspace workspace;
  const auto sparse = [&](const char* name, std::uintmax_t size) {
    // The stream is a temporary that closes at the end of this statement, so the brace is on disk
    // before the next line grows the file. The growth reads back as zero bytes, which spares the
    // test from writing 32 MiB itself.
    std::ofstream(workspace.path(name)).put('{');
    std::filesystem::resize_file(workspace.path(name), size);
  };
  // 32 * 1024 * 1024 is 33554432, the largest size still read. One byte more is the smallest size
  // refused.
  sparse("at-limit.json", 33554432);
  sparse("over-limit.json", 33554433);
  // At the limit the file is read, and its text (a brace, then zero bytes) is malformed.
  EXPECT_EQ(loaded_text(workspace, "at-limit.json", "{}").rfind("invalid Zuvo JSON document: ", 0), 0u)
      << loaded_text(workspace, "at-limit.json", "{}");
  // This file's content is as malformed as the other's, so getting the size message shows that the
  // limit was applied before any parsing.
  EXPECT_EQ(loaded_text(workspace, "over-limit.json", "{}"), "JSON exceeds 32 MiB; refusing an unbounded load");
}

}  // namespace
}  // namespace zuvo
