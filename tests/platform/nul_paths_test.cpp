// A NUL byte inside a path: every call of the platform layer treats the path as one that
// does not exist, rather than acting on the shorter path before the NUL.
#include <gtest/gtest.h>

#include <functional>

#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/process_spawn.h"
#include "support/temp_workspace.h"

namespace zuvo::platform {
namespace {

namespace fs = std::filesystem;

// "<name>\0<rest>": what the system would read as `name`.
fs::path with_nul(const fs::path& name, std::string_view rest) {
  // The NUL is pushed as a single character because std::string keeps its own length; appending it
  // as part of a C string would stop there and add nothing.
  std::string text = name.native();
  text.push_back('\0');
  text.append(rest);
  return fs::path(text);
}

template <class T>
Status outcome(Result<T> result) {
  // Reduces results of different value types to a Status, so that calls returning a descriptor, a
  // listing or a path fit in one table. A success drops its value; only the error is kept.
  if (result.ok()) return ok_status();
  return std::move(result).error();
}

TEST(NulPathTest, EveryCallTreatsThePathAsMissingAndLeavesThePrefixAlone) {
  testing::TempWorkspace workspace;
  // The clip and its folder really exist, so a call that stopped at the NUL would find something
  // to open, remove or rename and would succeed instead of failing.
  const auto clip = workspace.write("footage/clip.mp4", "clip");
  const auto folder = workspace.path("footage");
  const auto clip_nul = with_nul(clip, ".txt");
  const auto folder_nul = with_nul(folder, "x");

  // The lambdas capture the paths by reference and run only in the loop below, while those locals
  // are alive. The first rename has the NUL in its source, the other two in their destination.
  const struct {
    std::string call;
    std::function<Status()> run;
  } cases[] = {
      {"open_read_only", [&] { return outcome(open_read_only(clip_nul)); }},
      {"status_following_links", [&] { return outcome(status_following_links(clip_nul)); }},
      {"status_of_link", [&] { return outcome(status_of_link(clip_nul)); }},
      {"canonical_path", [&] { return outcome(canonical_path(clip_nul)); }},
      {"DirectoryListing::open", [&] { return outcome(DirectoryListing::open(folder_nul)); }},
      {"remove_file", [&] { return remove_file(clip_nul); }},
      {"remove_tree", [&] { return remove_tree(folder_nul); }},
      {"create_exclusive", [&] { return outcome(create_exclusive(with_nul(workspace.path("new.mp4"), "x"), 0600)); }},
      {"make_directory", [&] { return make_directory(with_nul(workspace.path("new"), "x"), 0700); }},
      {"rename_noreplace", [&] { return rename_noreplace(clip_nul, workspace.path("moved.mp4")); }},
      {"rename_replacing", [&] { return rename_replacing(clip, with_nul(workspace.path("moved.mp4"), "x")); }},
      {"rename_replacing_by_exchange",
       [&] { return rename_replacing_by_exchange(clip, with_nul(workspace.path("moved.mp4"), "x")); }},
      {"open_lock_file", [&] { return outcome(open_lock_file(with_nul(workspace.path("engine.lock"), "x"))); }},
      {"spawn_child", [&] {
         ChildCommand command;
         return outcome(spawn_child(with_nul("/bin/true", "x"), command));
       }},
  };
  for (const auto& c : cases) {
    const Status outcome = c.run();
    // The assertion comes first because only a failed outcome has an error to look at. It also
    // ends the test at the first call that succeeds, before later rows work on a changed
    // workspace.
    ASSERT_FALSE(outcome.ok()) << c.call;
    EXPECT_EQ(outcome.error().kind(), ErrorKind::not_found) << c.call;
  }
  // The cases share one workspace, so these checks cover them together: the clip was neither
  // removed nor moved, and none of the names before a NUL was created.
  EXPECT_EQ(testing::read_file(clip), "clip");
  EXPECT_FALSE(fs::exists(workspace.path("new.mp4")));
  EXPECT_FALSE(fs::exists(workspace.path("new")));
  EXPECT_FALSE(fs::exists(workspace.path("moved.mp4")));
  EXPECT_FALSE(fs::exists(workspace.path("engine.lock")));
}

TEST(NulPathTest, AChildArgumentHoldingNulIsRefusedRatherThanCutShort) {
  ChildCommand command;
  // The length 14 is 2 for "-i", 1 for the NUL and 11 for the rest. Without it the string would
  // end at the NUL and hold only "-i".
  command.args = {std::string("-i\0/etc/passwd", 14)};
  const auto spawned = spawn_child("/bin/true", command);
  ASSERT_FALSE(spawned.ok());
  EXPECT_EQ(spawned.error().single_line(), "child process argument contains a NUL byte");
}

}  // namespace
}  // namespace zuvo::platform
