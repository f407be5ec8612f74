/*
 * Checks that a filter graph of up to kMaxInlineFilterGraphBytes is passed as an argument, and
 * that one byte more moves it to a script file. The returned value owns the script's folder, so it
 * must outlive the ffmpeg run that reads the file.
 */
#include "video/ffmpeg/filter_graph_args.h"

#include <gtest/gtest.h>

#include "support/temp_workspace.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

TEST(FilterGraphArgsTest, AGraphLongerThanOneArgumentMayBeGoesThroughAPrivateFile) {
  const std::string fits(kMaxInlineFilterGraphBytes, 'a');
  const auto inline_graph = filter_graph_args(fits).value();
  EXPECT_EQ(inline_graph.args, (std::vector<std::string>{"-filter_complex", fits}));
  EXPECT_FALSE(inline_graph.script_folder.has_value());

  const std::string longer(kMaxInlineFilterGraphBytes + 1, 'b');
  // Declared outside the block so the path can still be checked after `script` is destroyed.
  fs::path folder;
  {
    const auto script = filter_graph_args(longer).value();
    ASSERT_EQ(script.args.size(), 2u);
    EXPECT_EQ(script.args[0], "-filter_complex_script");
    EXPECT_EQ(testing::read_file(script.args[1]), longer) << "the same graph, byte for byte";
    ASSERT_TRUE(script.script_folder.has_value());
    folder = script.script_folder->path();
    EXPECT_EQ(fs::path(script.args[1]).parent_path(), folder);
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  }
  EXPECT_FALSE(fs::exists(folder)) << "the file goes with the render";
}

}  // namespace
}  // namespace zuvo
