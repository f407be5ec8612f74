#include "video/engine/tool_discovery.h"

#include <gtest/gtest.h>

#include "base/async.h"
#include "support/stub_program.h"
#include "support/temp_workspace.h"

namespace zuvo {
namespace {

using testing::TempWorkspace;
using testing::write_stub_program;

// Runs the asynchronous check to its end on a runtime of its own, so no state passes from one
// check to the next.
Status check(const std::filesystem::path& program) {
  Runtime runtime(1);
  return runtime.block_on(check_required_tool(program));
}

class ToolDiscoveryTest : public ::testing::Test {
 protected:
  // Not created by the fixture: each test decides whether the folder exists and what is in it.
  std::filesystem::path folder() const { return workspace_.path("MacOS"); }
  std::filesystem::path executable() const { return folder() / "kadrel"; }
  std::filesystem::path tool(const char* name) const { return folder() / name; }
  void place(const char* name) const { write_stub_program(tool(name), "exit 0"); }
  // The expected message for the first unusable program; later ones are not mentioned.
  std::string incomplete(const char* name) const {
    return "incomplete Zuvo tool bundle: " + tool(name).string() +
           " is missing or not a file; repair the installation (PATH fallback disabled)";
  }

  TempWorkspace workspace_;
};

TEST_F(ToolDiscoveryTest, NothingBesideTheEngineMeansBareNames) {
  // The folder exists but is empty. The executable itself is not written either, and discovery
  // works without it.
  std::filesystem::create_directories(folder());
  const auto tools = discover_tools(executable());
  ASSERT_TRUE(tools.ok()) << tools.error().single_line();
  EXPECT_EQ(tools->source, ToolSource::development_path);
  EXPECT_EQ(tools->ffmpeg, "ffmpeg");
  EXPECT_EQ(tools->ffprobe, "ffprobe");
  EXPECT_EQ(tools->whisper_cli, "whisper-cli");
  EXPECT_EQ(tool_source_label(tools->source), "DevelopmentPath");
}

TEST_F(ToolDiscoveryTest, AFullBundleGivesCanonicalPaths) {
  place("ffmpeg");
  place("ffprobe");
  place("whisper-cli");
  // The same folder reached through a link: the paths still come out canonical.
  std::filesystem::create_directory_symlink(folder(), workspace_.path("Linked"));
  const auto tools = discover_tools(workspace_.path("Linked/kadrel"));
  ASSERT_TRUE(tools.ok()) << tools.error().single_line();
  EXPECT_EQ(tools->source, ToolSource::bundled);
  // The expected paths go through the real folder, so a result that kept "Linked" would not match.
  EXPECT_EQ(tools->ffmpeg, tool("ffmpeg"));
  EXPECT_EQ(tools->ffprobe, tool("ffprobe"));
  EXPECT_EQ(tools->whisper_cli, tool("whisper-cli"));
  EXPECT_EQ(tool_source_label(tools->source), "Bundled");
}

TEST_F(ToolDiscoveryTest, ALinkToARealProgramIsFollowedToItsTarget) {
  std::filesystem::create_directories(folder());
  // Needs FFmpeg installed at this path on the machine that runs the tests.
  std::filesystem::create_symlink("/usr/bin/ffmpeg", tool("ffmpeg"));
  place("ffprobe");
  place("whisper-cli");
  const auto tools = discover_tools(executable());
  ASSERT_TRUE(tools.ok()) << tools.error().single_line();
  // The target may be a link as well, so the expected value is resolved all the way.
  EXPECT_EQ(tools->ffmpeg, std::filesystem::canonical("/usr/bin/ffmpeg"));
}

// Programs are judged in the order ffmpeg, ffprobe, whisper-cli. With only whisper-cli present,
// ffmpeg is therefore the one named, although ffprobe is missing too.
TEST_F(ToolDiscoveryTest, OnceOneProgramIsThereAllMustBe) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* first_bad;
  };
  const std::vector<Case> cases = {
      {"only whisper-cli", [&] { place("whisper-cli"); }, "ffmpeg"},
      {"a dangling ffmpeg link",
       [&] {
         std::filesystem::create_directories(folder());
         // The link is the only entry in the folder and leads nowhere, yet it counts as a sign of
         // a bundle: the result is an error, not the fallback to bare names.
         std::filesystem::create_symlink(folder() / "gone", tool("ffmpeg"));
       },
       "ffmpeg"},
      {"ffprobe is a folder",
       [&] {
         place("ffmpeg");
         place("whisper-cli");
         // Something of the right name exists, but a folder is not a program file.
         std::filesystem::create_directories(tool("ffprobe"));
       },
       "ffprobe"},
      {"whisper-cli missing",
       [&] {
         place("ffmpeg");
         place("ffprobe");
       },
       "whisper-cli"},
  };
  for (const auto& c : cases) {
    // Clears what the previous case placed, which could otherwise complete this one's bundle.
    std::filesystem::remove_all(folder());
    c.arrange();
    const auto tools = discover_tools(executable());
    ASSERT_FALSE(tools.ok()) << c.what;
    EXPECT_EQ(tools.error().single_line(), incomplete(c.first_bad)) << c.what;
  }
}

TEST_F(ToolDiscoveryTest, AnUnreadableCandidateStopsTheSearch) {
  // The "folder" is a file, so reading a candidate's status fails with ENOTDIR, not "not found".
  const auto not_a_folder = workspace_.write("engine-file", "");
  const auto tools = discover_tools(not_a_folder / "kadrel");
  ASSERT_FALSE(tools.ok());
  // ffmpeg is the first candidate looked at, so the search ends there and names it.
  EXPECT_EQ(tools.error().chain(),
            (std::vector<std::string>{"inspect bundled tool " + (not_a_folder / "ffmpeg").string(),
                                      "Not a directory (os error 20)"}));
}

TEST_F(ToolDiscoveryTest, AnExecutableWithoutParentIsRefused) {
  // The standard library gives "/" as the parent path of "/", so a plain test for an empty parent
  // would let this one through.
  const auto tools = discover_tools("/");
  ASSERT_FALSE(tools.ok());
  EXPECT_EQ(tools.error().single_line(), "Zuvo executable has no parent");
}

TEST(CheckRequiredToolTest, RealProgramsPass) {
  // The bare name is looked up on PATH; the full path below is used as it stands.
  EXPECT_TRUE(check("ffprobe").ok());
  EXPECT_TRUE(check("/usr/bin/ffmpeg").ok());
}

TEST(CheckRequiredToolTest, RunsVersionWithNullInput) {
  TempWorkspace workspace;
  // Each broken condition has its own exit status: 3 for arguments other than a single -version, 4
  // for an input that is not /dev/null. Inside $( ) the shell's $$ still means the tool itself, so
  // it is the tool's own input that is inspected. The line on stderr must not count as a failure.
  const auto strict = write_stub_program(workspace.path("strict-tool"), R"sh(
[ "$#" -eq 1 ] && [ "$1" = "-version" ] || exit 3
[ "$(readlink /proc/$$/fd/0)" = /dev/null ] || exit 4
echo "strict-tool version 1"; echo "noise" >&2)sh");
  const auto checked = check(strict);
  EXPECT_TRUE(checked.ok()) << checked.error().single_line();
}

TEST(CheckRequiredToolTest, FailuresSayHowTheToolEnded) {
  TempWorkspace workspace;
  const auto exits = write_stub_program(workspace.path("exits"), "exit 1");
  // The shell sends the signal to itself, so it ends without an exit status and the message names
  // the signal instead.
  const auto killed = write_stub_program(workspace.path("killed"), "kill -TERM $$");
  // A valid script without the execute bit, so it is the launch that fails and not the script.
  const auto not_executable = workspace.write("plain", "#!/bin/sh\nexit 0\n");
  const std::string launch_hint = "; check installation, permissions and runtime dependencies";
  // A program that started and failed gives a single message; one that could not be started also
  // carries the system's error as a second entry.
  const std::vector<std::pair<std::filesystem::path, std::vector<std::string>>> cases = {
      {exits,
       {"required tool " + exits.string() +
        " failed its startup check (exit status: 1); check executable and runtime dependencies"}},
      {killed,
       {"required tool " + killed.string() +
        " failed its startup check (signal: 15 (SIGTERM)); check executable and runtime dependencies"}},
      {"zuvo-no-such-tool",
       {"cannot launch required tool zuvo-no-such-tool" + launch_hint, "No such file or directory (os error 2)"}},
      {not_executable,
       {"cannot launch required tool " + not_executable.string() + launch_hint, "Permission denied (os error 13)"}},
  };
  for (const auto& [program, chain] : cases) {
    const auto checked = check(program);
    ASSERT_FALSE(checked.ok()) << program;
    EXPECT_EQ(checked.error().chain(), chain) << program;
  }
}

}  // namespace
}  // namespace zuvo
