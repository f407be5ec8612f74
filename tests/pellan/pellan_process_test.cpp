// The built pellan as clients and Finder start it, from a copy inside a fake app bundle.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "support/fake_app_bundle.h"
#include "support/macos_standins.h"
#include "support/media_fixtures.h"
#include "support/pellan_process.h"
#include "support/temp_workspace.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;
using testing::PellanRun;
using testing::run_pellan;

// The "=" is part of the match, so PATH does not pick up a longer name such as PATHEXT. All
// matches are returned, because an environment block may hold the same name twice, and a lookup by
// name would hide the second.
std::vector<std::string> entries_named(const std::vector<std::string>& environment, std::string_view name) {
  std::vector<std::string> out;
  for (const auto& entry : environment) {
    if (entry.starts_with(std::string(name) + "=")) out.push_back(entry);
  }
  return out;
}

TEST(PellanProcessTest, McpLaunchBecomesTheBundledEngine) {
  testing::TempWorkspace workspace;
  const testing::FakeAppBundle bundle(workspace.root());
  const testing::MacosStandins standins(workspace.path("standin-state"));
  fs::create_directories(workspace.path("footage/real"));
  // The workspace is given to pellan as "linked", relative to the folder it is started in. The
  // engine must be told the real folder, so both the relative form and the link have to be gone.
  fs::create_directory_symlink(workspace.path("footage/real"), workspace.path("linked"));

  // A relative workspace through a symbolic link, and a client environment to clean up.
  const PellanRun run = run_pellan(bundle,
                                   {standins.environment_entry(), "DYLD_LIBRARY_PATH=/client/lib",
                                    "GGML_BACKEND_PATH=/client/ggml", "DYLD_FALLBACK_LIBRARY_PATH=/client/fallback",
                                    "MARLET_ROOT=/elsewhere", "MARLET_WHISPER_MODEL=/other.bin", "PATH=/client/bin",
                                    "CLIENT_SETTING=kept"},
                                   {"--mcp", "linked"}, "", workspace.root());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");

  const auto engine = standins.engine_record();
  // Started by this test, so the engine is the very process that ran pellan.
  EXPECT_EQ(engine.parent_pid, ::getpid());
  const std::string resolved = workspace.path("footage/real").native();
  EXPECT_EQ(engine.working_folder, resolved);
  // The --mcp switch and the workspace are for pellan. The engine gets the workspace through its
  // working folder and MARLET_ROOT and takes no arguments.
  EXPECT_EQ(engine.argument_count, 0);
  // Only the three standard streams may reach the engine. Other descriptors would stay open for as
  // long as the client's session lasts.
  EXPECT_EQ(engine.descriptors, (std::vector<long>{0, 1, 2}));

  // The minimum guards an environment with fewer than three entries, where stepping back three
  // would leave the vector. The comparison below then fails in the ordinary way.
  const std::vector<std::string> set_last(engine.environment.end() - std::min<std::size_t>(3, engine.environment.size()),
                                          engine.environment.end());
  EXPECT_EQ(set_last, (std::vector<std::string>{
                          "MARLET_ROOT=" + resolved,
                          "MARLET_WHISPER_MODEL=" + bundle.resources().native() + "/models/ggml-base.en.bin",
                          "PATH=" + bundle.macos().native() + ":/usr/bin:/bin:/usr/sbin:/sbin"}));
  // The client had its own values for these names. Appending the new ones is not enough, since
  // which of two equal names wins depends on the reader, so the old entries must be removed.
  for (const auto* name : {"MARLET_ROOT", "MARLET_WHISPER_MODEL", "PATH"}) {
    EXPECT_EQ(entries_named(engine.environment, name).size(), 1u) << name;
  }
  // These have no replacement: they could make the bundled engine load the client's libraries in
  // place of its own.
  for (const auto* name : {"DYLD_LIBRARY_PATH", "GGML_BACKEND_PATH", "DYLD_FALLBACK_LIBRARY_PATH"}) {
    EXPECT_TRUE(entries_named(engine.environment, name).empty()) << name;
  }
  // The clean-up is by name, so settings it does not know pass through unchanged.
  EXPECT_EQ(entries_named(engine.environment, "CLIENT_SETTING"), std::vector<std::string>{"CLIENT_SETTING=kept"});
  EXPECT_EQ(entries_named(engine.environment, "ZUVO_MACOS_STANDIN_STATE"),
            std::vector<std::string>{standins.environment_entry()});
}

TEST(PellanProcessTest, AMissingEngineIsTheSystemError) {
  testing::TempWorkspace workspace;
  const testing::FakeAppBundle bundle(workspace.root());
  // The engine is looked for inside the bundle, so removing it there is enough. A successful start
  // replaces the process; only after a failed one is pellan still running to print the error and
  // exit with 1.
  fs::remove(bundle.kadrel());

  const PellanRun run = run_pellan(bundle, {}, {"--mcp", workspace.root().native()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error: cannot start the engine " + bundle.kadrel().native() +
                         "\n\nCaused by:\n    No such file or directory (os error 2)\n");
}

TEST(PellanProcessTest, TheRealEngineAnswersTheClientThroughPellan) {
  testing::TempWorkspace workspace;
  const testing::FakeAppBundle bundle(workspace.root());
  bundle.use_engine(ZUVO_KADREL_PATH);
  fs::create_directories(workspace.path("footage"));
  // Each message is one line of JSON. The first has an id and is answered; the second is a
  // notification, which in JSON-RPC gets no reply.
  const std::string session =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})"
      "\n"
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
      "\n";

  // The engine's update guard keeps its state under HOME.
  const PellanRun run = run_pellan(bundle, {"HOME=" + bundle.home().native()},
                                   {"--mcp", workspace.path("footage").native()}, session);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(R"("protocolVersion":"2025-11-25")"), std::string::npos) << run.out;
  // The notice goes to standard error because standard output carries the protocol, and a stray
  // line there would break the client's parser.
  EXPECT_NE(run.err.find("Zuvo tools: Bundled"), std::string::npos) << run.err;
  // The engine's folder appears below the footage folder, which shows that the workspace argument
  // took effect.
  EXPECT_TRUE(fs::is_directory(workspace.path("footage/.marlet/artifacts")));
  EXPECT_TRUE(fs::is_directory(bundle.home() / "Library/Application Support/Zuvo/Updates"));
}

// Dialogs of the built program need its table of stand-ins.
class PellanDialogTest : public ::testing::Test {
 protected:
  // GTEST_SKIP in SetUp also keeps the test body from running. Tests that open no dialog stay
  // outside this fixture and so run with any build.
  void SetUp() override {
    if (std::string_view(ZUVO_PELLAN_STANDIN_DIR).empty()) {
      GTEST_SKIP() << "pellan was built without ZUVO_PELLAN_STANDIN_DIR (scripts/test sets it)";
    }
  }
};

TEST_F(PellanDialogTest, AFailureFromFinderIsShownAndReported) {
  testing::TempWorkspace workspace;
  const testing::FakeAppBundle bundle(workspace.root());
  const testing::MacosStandins standins(workspace.path("standin-state"));
  // This is the answer to the first dialog. Its line end has to be removed by pellan, since the
  // parser accepts exact words only.
  standins.queue("osascript", testing::standin_prints("Codex\n"));
  const std::string failure = "Open Codex once before connecting it to Zuvo";
  // The -u option removes a CODEX_HOME inherited from the developer's shell, so that Codex is
  // looked for under the fake HOME, where it is missing. As an option it has to stand before the
  // assignments.
  const std::vector<std::string> env = {"-u", "CODEX_HOME", standins.environment_entry(),
                                        "HOME=" + bundle.home().native()};

  // No arguments means a start from Finder, which is what turns the dialogs on.
  const PellanRun run = run_pellan(bundle, env, {});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error: " + failure + "\n");
  const auto calls = standins.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args.size(), 2u);  // the client choice
  EXPECT_EQ(calls[1].args.size(), 4u);
  // The message travels as the script's last argument and not inside its text, so quotes in an
  // error cannot break the script.
  EXPECT_EQ(calls[1].args.back(), failure + "\n\nExisting settings and footage are preserved. If a client was "
                                            "already connected, rerunning setup is safe.");

  // The same failure with an argument shows no dialog.
  const PellanRun with_argument = run_pellan(bundle, env, {"Codex"});
  EXPECT_EQ(with_argument.status, 1);
  EXPECT_EQ(with_argument.err, run.err);
  // Calls add up over both runs, so an unchanged count of two means that the second run opened
  // nothing.
  EXPECT_EQ(standins.calls().size(), 2u);
  // The client check fails before the workspace is created.
  EXPECT_FALSE(fs::exists(bundle.home() / "Movies"));
}

// A HOME with Claude Desktop installed and a Codex folder of its own, for the built pellan.
struct ConnectableHome {
  // The bundle is held by reference, so it must be declared before this object and outlive it.
  explicit ConnectableHome(const testing::FakeAppBundle& bundle) : bundle(bundle) {
    fs::create_directories(bundle.home() / "Applications/Claude.app");
    fs::create_directories(codex());
  }
  fs::path codex() const { return bundle.home() / "codex"; }
  fs::path workspace() const { return bundle.home() / "Movies/Zuvo Local Test"; }
  std::vector<std::string> env(const testing::MacosStandins& standins) const {
    // CODEX_HOME is set explicitly, so neither a .codex folder nor an installed Codex.app is
    // needed.
    return {standins.environment_entry(), "HOME=" + bundle.home().native(), "CODEX_HOME=" + codex().native()};
  }
  // Both configurations hold the entry that starts this bundle's pellan for the workspace.
  void expect_registered() const {
    const std::string launcher = bundle.pellan().native();
    const std::string claude =
        testing::read_file(bundle.home() / "Library/Application Support/Claude/claude_desktop_config.json");
    // The whole file can be compared because there was none before, so it holds this one entry and
    // nothing else.
    EXPECT_EQ(claude, "{\n  \"mcpServers\": {\n    \"zuvo-local-test\": {\n      \"args\": [\n        \"--mcp\",\n"
                      "        \"" + workspace().native() + "\"\n      ],\n      \"command\": \"" + launcher +
                      "\"\n    }\n  }\n}\n");
    // The final line end comes from the writing step: the inserted text itself ends at the closing
    // bracket.
    EXPECT_EQ(testing::read_file(codex() / "config.toml"),
              "[mcp_servers.zuvo-local-test]\ncommand = \"" + launcher + "\"\nargs = [\"--mcp\", \"" +
                  workspace().native() + "\"]\n");
    // The name is spelled out and not taken from the program's constant, so a changed file name is
    // noticed here.
    EXPECT_TRUE(fs::is_regular_file(workspace() / "assets/effects/typing-membrane-keyboard-fast-merovan-1-00-02.mp3"));
  }

  const testing::FakeAppBundle& bundle;
};

// Neither configuration exists before the first run, so no backup lines appear between these.
std::string connected_lines(const fs::path& workspace) {
  return "Claude Desktop registration ready\nCodex registration ready\nConnected zuvo-local-test. Open/restart "
         "your selected clients and start a new conversation. Videos: " +
         workspace.native() + "\n";
}

TEST(PellanProcessTest, ConnectBothRegistersWithoutDialogs) {
  testing::TempWorkspace workspace;
  const testing::FakeAppBundle bundle(workspace.root());
  const testing::MacosStandins standins(workspace.path("standin-state"));
  const ConnectableHome home(bundle);

  // The word on the command line stands in for the first dialog, and an argument also turns off
  // the closing one.
  const PellanRun run = run_pellan(bundle, home.env(standins), {"--connect-both"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, connected_lines(home.workspace()));
  home.expect_registered();
  // No recorded call means that the workspace was not opened either.
  EXPECT_TRUE(standins.calls().empty());
}

TEST_F(PellanDialogTest, SetupFromFinderRegistersOpensTheFolderAndTellsTheUser) {
  testing::TempWorkspace workspace;
  const testing::FakeAppBundle bundle(workspace.root());
  const testing::MacosStandins standins(workspace.path("standin-state"));
  const ConnectableHome home(bundle);
  standins.queue("osascript", testing::standin_prints("Claude Desktop, Codex\n"));

  const PellanRun run = run_pellan(bundle, home.env(standins), {});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, connected_lines(home.workspace()));
  home.expect_registered();
  const auto calls = standins.calls();
  // The order matters to the user: the choice comes first, then the folder is opened, and the
  // closing message is shown only after registration has succeeded.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].program, "osascript");
  EXPECT_NE(calls[0].args.at(1).find("choose from list {\"Claude Desktop\", \"Codex\"}"), std::string::npos);
  EXPECT_EQ(calls[1].program, "open");
  // The folder opened is the same one that was registered with both clients, so footage put there
  // is found by the engine.
  EXPECT_EQ(calls[1].args, std::vector<std::string>{home.workspace().native()});
  EXPECT_EQ(calls[2].program, "osascript");
  EXPECT_TRUE(calls[2].args.at(1).starts_with("display dialog \"Zuvo Local Test is connected.")) << calls[2].args[1];
}

}  // namespace
}  // namespace zuvo
