// The command dispatcher in-process: arguments, the launcher's path, HOME and the
// dialogs' answers, with osascript and open answered by the macOS stand-ins.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "pellan/dialogs.h"
#include "pellan/setup_main.h"
#include "support/fixed_environment.h"
#include "support/macos_standins.h"
#include "support/outcome_text.h"
#include "support/temp_workspace.h"

namespace zuvo::pellan {
namespace {

namespace fs = std::filesystem;
using testing::status_text;
using standins::ScriptedAnswer;
using testing::standin_exits;
using testing::standin_killed;
using testing::standin_prints;

// The dialogs' scripts, exactly as osascript must receive them.
constexpr std::string_view kMenuScript =
    R"(choose from list {"Connect AI clients", "Check for updates", "Enable daily update checks", "Disable daily update checks"} with title "Zuvo" default items {"Connect AI clients"})";
// Only Claude Desktop is preselected, but multiple selections are allowed, so one answer can name
// both clients, as the table's "Claude Desktop, Codex" does.
constexpr std::string_view kChoiceScript =
    R"(choose from list {"Claude Desktop", "Codex"} with title "Zuvo Local Test" with prompt "Choose either or both clients. Close selected clients before setup. Videos go in Movies/Zuvo Local Test. Not for public distribution." default items {"Claude Desktop"} multiple selections allowed true)";
constexpr std::string_view kNoticeScript =
    R"(display dialog "Zuvo Local Test is connected. Restart selected clients, start a new conversation, and ask Zuvo to list your videos. Do not run simultaneous edits in the same workspace." buttons {"OK"} default button "OK")";
// The three adjacent literals join into one script of three lines. The message arrives as item 1
// of argv and is not pasted into the script, so quotes or line breaks in an error text cannot
// change the AppleScript.
constexpr std::string_view kFailureScript =
    "on run argv\n"
    R"( display dialog (item 1 of argv) with title "Zuvo setup could not finish" buttons {"OK"} default button "OK" with icon caution)"
    "\nend run";
// Follows the error text in the failure dialog, after one blank line.
constexpr std::string_view kReassurance =
    "Existing settings and footage are preserved. If a client was already connected, rerunning setup is safe.";

// Relative to the harness's workspace. The bundle folder is three parents up: MacOS, Contents,
// then the .app folder.
constexpr std::string_view kInstalledLauncher = "Apps/Zuvo Local Test.app/Contents/MacOS/pellan";
// A launcher under /Volumes counts as started from a disk image: connecting is refused with the
// drag message, while --check-updates still goes on to look for the app folder.
constexpr const char* kUsbLauncher = "/Volumes/Stick/Zuvo Local Test.app/Contents/MacOS/pellan";
// Launchers of the table that are not paths.
constexpr const char* kInstalled = "the installed copy";
// Makes the launcher service return an error instead of a path.
constexpr const char* kNoExecutable = "no executable";
// Stands in a row's home column for the harness's own folder, whose path is not known until the
// row runs.
constexpr const char* kTestHome = "the test home";

// A private state for the stand-ins, wrappers that point them at it, and a bundle folder.
class SetupHarness {
 public:
  SetupHarness() : standins_(workspace_.path("standin-state")) {}

  const testing::MacosStandins& standins() const { return standins_; }
  fs::path installed_launcher() const { return workspace_.path(kInstalledLauncher); }
  // An empty HOME: no client is installed there.
  fs::path home() const {
    // Does nothing when the folder already exists, so home() can be called more than once.
    fs::create_directories(workspace_.path("home"));
    return workspace_.path("home");
  }
  void add_update_config() const {
    workspace_.write("Apps/Zuvo Local Test.app/Contents/Resources/update-config.json", "{}");
  }

  // Both wrappers point at the same state, so osascript and open calls land in one record in the
  // order they ran. A program not set here stays absent from the table.
  SystemPrograms programs() const {
    SystemPrograms table;
    table.set(SystemProgram::osascript, standins_.wrapper(workspace_.path("bin"), "osascript"));
    table.set(SystemProgram::open, standins_.wrapper(workspace_.path("bin"), "open"));
    return table;
  }

  // The launcher's path as the services give it: a path, or the error of finding it.
  static SetupServices services(SystemPrograms programs, Result<fs::path> launcher) {
    SetupServices services;
    services.programs = std::move(programs);
    // The lambda holds its own copy of the launcher and returns a copy on each call, so it stays
    // valid after this function returns and can be asked repeatedly.
    services.canonical_executable = [launcher]() { return launcher; };
    return services;
  }

  // The osascript scripts run so far, and what open was given, in order.
  std::vector<std::string> dialog_calls() const {
    std::vector<std::string> out;
    for (const auto& call : standins_.calls()) {
      // Exactly two arguments, -e and a script, give the script's text for an exact comparison. A
      // longer call such as "-e SCRIPT -- MESSAGE" becomes "script with argv", so a row can expect
      // the call without spelling out its message.
      if (call.program == "osascript" && call.args.size() >= 2 && call.args[0] == "-e") {
        out.push_back(call.args.size() == 2 ? call.args[1] : "script with argv");
      } else {
        // Other calls are reduced to the program and its first argument; a call without arguments
        // leaves a trailing space after the name.
        out.push_back(call.program + " " + (call.args.empty() ? "" : call.args[0]));
      }
    }
    return out;
  }

 private:
  testing::TempWorkspace workspace_;
  testing::MacosStandins standins_;
};


// Runs each row through run_setup_main and checks two things: the outcome as text, and the exact
// list of dialogs shown on the way. The second matters as much as the first, since several rows
// share an outcome but must stop before a dialog, or after a particular one.
TEST(SetupDispatchTest, Table) {
  // Every update command starts from the app folder, which no row but the menu's has.
  const std::string no_app = "cannot find the app folder {app}: No such file or directory (os error 2)";
  // The connection flow's first check in an empty HOME.
  const std::string no_claude = "Claude Desktop is not installed in Applications; install it first";
  const std::string no_codex = "Open Codex once before connecting it to Zuvo";
  const std::string invalid_selection = "Choose Claude Desktop, Codex, or both; setup cancelled or invalid selection";
  const std::string drag =
      "Drag Zuvo Local Test.app to Applications first, then open the installed copy. No settings changed.";
  const std::string menu(kMenuScript), choice(kChoiceScript);

  // A row may stop after dialogs; the remaining members then keep their defaults: no update
  // configuration, the installed launcher and an empty HOME. The answers are given in the order
  // the dialogs ask, the menu's before the choice's.
  const struct {
    std::string name;
    std::vector<std::string> args;
    std::vector<ScriptedAnswer> answers;
    std::string expected;
    std::vector<std::string> dialogs;
    bool update_config = false;
    // Either a literal path or one of the marks above. The short paths test how far up the bundle
    // lookup gets: "/pellan" has only "/" above it, so the second parent is missing, while
    // "/MacOS/pellan" has two parents but no third to be the app folder.
    std::string launcher = kInstalled;
    // Setup's HOME: an empty folder of the test unless given.
    std::optional<std::string> home = kTestHome;
  } cases[] = {
      // From Finder.
      {"without update configuration the choice comes at once", {}, {standin_prints("Codex\n")}, no_codex, {choice}},
      {"the menu item Connect AI clients falls through to the choice", {},
       {standin_prints("Connect AI clients\n"), standin_prints("Claude Desktop, Codex\n")},
       no_claude, {menu, choice}, true},
      {"the menu's Cancel ends with nothing done", {}, {standin_prints("false\n")}, "ok", {menu}, true},
      {"a menu answer is trimmed and dispatched", {}, {standin_prints(" \tDisable daily update checks \n")},
       "missing field `feed_url` at line 1 column 2", {menu}, true},
      {"a menu answer that is not UTF-8", {}, {standin_prints("Codex\xff\n")}, "the dialog answer is not valid UTF-8", {menu}, true},
      {"the menu failing", {}, {standin_exits(1, "execution error: User canceled. (-128)\n")}, "Zuvo menu cancelled", {menu},
       true},
      {"the menu killed", {}, {standin_killed(9)}, "Zuvo menu cancelled", {menu}, true},
      {"the choice dialog failing", {}, {standin_exits(1)}, "Client selection cancelled; settings unchanged",
       {choice}},
      {"the choice dialog's Cancel", {}, {standin_prints("false\n")}, invalid_selection, {choice}},
      {"HOME unset", {}, {}, "HOME unavailable", {}, false, kInstalled, std::nullopt},
      {"HOME not Unicode", {}, {}, "HOME unavailable", {}, false, kInstalled, "/home/\xff"},
      {"the launcher without a second parent", {}, {}, "launcher must be inside Zuvo Local Test.app", {}, false,
       "/pellan"},
      {"the launcher without an app folder", {}, {}, "app directory missing", {}, false, "/MacOS/pellan"},
      {"the launcher not found", {}, {}, "cannot read the launcher: gone", {}, false, kNoExecutable},
      {"from a disk image, before any dialog", {}, {}, drag, {}, false, kUsbLauncher},

      // Options and menu texts as arguments.
      {"false as an argument", {"false"}, {}, "ok", {}},
      {"check-updates ignores what follows", {"--check-updates", "x"}, {}, no_app, {}},
      {"scheduled checks", {"--check-updates-scheduled"}, {}, no_app, {}},
      {"a menu text as an argument", {"Enable daily update checks"}, {}, no_app, {}},
      {"disable daily checks", {"--disable-update-checks", "x", "y"}, {}, no_app, {}},
      {"connect with a further argument", {"--connect-claude", "x"}, {},
       "usage: pellan [--connect-claude | --connect-codex | --connect-both | --mcp WORKSPACE]", {}},
      {"a client name as the argument", {"Codex"}, {}, no_codex, {}},
      {"the menu's connect item as the argument", {"Connect AI clients"}, {}, invalid_selection, {}},
      {"update options still work from a disk image", {"--check-updates"}, {},
       "cannot find the app folder /Volumes/Stick/Zuvo Local Test.app: No such file or directory (os error 2)", {},
       false, kUsbLauncher},
      {"connecting from a disk image", {"--connect-both"}, {}, drag, {}, false, kUsbLauncher},

      // Commands checked before the bundle or HOME.
      {"worker usage needs no launcher", {"--update-worker", "/A.app"}, {},
       "usage: --update-worker APP manual|scheduled|probe", {}, false, kNoExecutable},
      {"the worker needs no launcher", {"--update-worker", "/A.app", "manual"}, {},
       "cannot find the app folder /A.app: No such file or directory (os error 2)", {"script with argv"}, false,
       kNoExecutable},
      {"mcp usage needs no HOME", {"--mcp"}, {}, "usage: pellan --mcp WORKSPACE", {}, false, kInstalled,
       std::nullopt},
      {"mcp with two workspaces", {"--mcp", "a", "b"}, {}, "usage: pellan --mcp WORKSPACE", {}},
      {"mcp needs the bundle", {"--mcp", "/tmp"}, {}, "launcher must be inside Zuvo Local Test.app", {}, false,
       "/pellan"},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness for each row keeps queued answers, recorded calls and the update configuration
    // from reaching the next one.
    SetupHarness harness;
    for (const auto& answer : c.answers) harness.standins().queue("osascript", answer);
    if (c.update_config) harness.add_update_config();
    // The row's text is taken as a path first; the two marks then replace it, so neither is ever
    // passed on as a path.
    Result<fs::path> launcher = fs::path(c.launcher);
    if (c.launcher == kInstalled) launcher = harness.installed_launcher();
    // Context goes in front of the cause, which gives "cannot read the launcher: gone".
    if (c.launcher == kNoExecutable) launcher = Error("gone").context("cannot read the launcher");
    std::map<std::string, std::string> variables;
    // With nullopt the variable is left out of the map altogether, which is different from an
    // empty HOME. Other values pass through byte for byte, so the row with \xff reaches setup as
    // invalid Unicode.
    if (c.home) variables["HOME"] = *c.home == kTestHome ? harness.home().native() : *c.home;

    const Status outcome = block_on_this_thread(run_setup_main(
        c.args, testing::fixed_environment(variables), SetupHarness::services(harness.programs(), launcher)));
    std::string expected = c.expected;
    // The temporary folder's path is known only now, so rows write {app}, five characters long,
    // and it is replaced here by the folder three levels above the launcher.
    if (const auto at = expected.find("{app}"); at != std::string::npos) {
      expected.replace(at, 5, harness.installed_launcher().parent_path().parent_path().parent_path().native());
    }
    EXPECT_EQ(status_text(outcome), expected);
    // Checked for failing rows too: an empty list proves that the error came before any dialog.
    EXPECT_EQ(harness.dialog_calls(), c.dialogs);
  }
}

// An empty argument list is how a start from Finder looks. The failure dialog is an extra: the
// caller still gets the run's own error back.
TEST(SetupDispatchTest, AFailureFromFinderIsShownWithItsWholeChain) {
  SetupHarness harness;
  const Error failure = Error("No such file or directory (os error 2)").context("cannot read the launcher");
  const Status outcome = block_on_this_thread(report_setup_failure(
      {}, testing::fixed_environment({{"HOME", "/home/user"}}), SetupHarness::services(harness.programs(), failure)));

  ASSERT_FALSE(outcome.ok());
  // Compares the links of the chain, so wrapping the error once more on the way out would fail
  // here even if the dialog's text stayed right.
  EXPECT_EQ(outcome.error().chain(), failure.chain());
  const auto calls = harness.standins().calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].program, "osascript");
  // The "--" separates the script from its argument, so the message reaches argv as it is. It is
  // the whole chain joined by ": ", a blank line, then the reassurance.
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{
                               "-e", std::string(kFailureScript), "--",
                               "cannot read the launcher: No such file or directory (os error 2)\n\n" +
                                   std::string(kReassurance)}));
}

TEST(SetupDispatchTest, NoFailureDialogWithArgumentsOrOnSuccess) {
  SetupHarness harness;
  harness.add_update_config();
  const auto services = SetupHarness::services(harness.programs(), harness.installed_launcher());
  const auto home = testing::fixed_environment({{"HOME", "/home/user"}});

  // With arguments the run fails with the usage message, but the error is only returned. This has
  // to be checked before the second half, because recorded calls add up within one harness.
  const Status with_args = block_on_this_thread(report_setup_failure({"--connect-codex", "x"}, home, services));
  EXPECT_FALSE(with_args.ok());
  EXPECT_TRUE(harness.dialog_calls().empty());

  // "false" is what choose from list prints on Cancel. That counts as success, so the menu is the
  // only call and no failure dialog follows.
  harness.standins().queue("osascript", standin_prints("false\n"));
  const Status cancelled = block_on_this_thread(report_setup_failure({}, home, services));
  EXPECT_TRUE(cancelled.ok());
  EXPECT_EQ(harness.dialog_calls(), std::vector<std::string>{std::string(kMenuScript)});
}

TEST(SetupDispatchTest, TheNoticeAndFinderIgnoreExitStatusButNotAFailedStart) {
  SetupHarness harness;
  const fs::path folder = "/home/user/Movies/Zuvo Local Test";
  harness.standins().queue("osascript", standin_exits(1));
  harness.standins().queue("open", standin_exits(1));

  // Both programs start and then exit with 1, and both functions still report success.
  EXPECT_TRUE(block_on_this_thread(show_connected_notice(harness.programs())).ok());
  EXPECT_TRUE(block_on_this_thread(open_in_finder(harness.programs(), folder)).ok());
  const auto calls = harness.standins().calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{"-e", std::string(kNoticeScript)}));
  EXPECT_EQ(calls[1].program, "open");
  // The folder's name contains spaces and must arrive as one argument, without being split or
  // quoted.
  EXPECT_EQ(calls[1].args, std::vector<std::string>{folder.native()});

  SystemPrograms missing;
  // Here the program cannot be started at all, which is reported, unlike a non-zero exit.
  missing.set(SystemProgram::open, "/nonexistent/open");
  EXPECT_EQ(status_text(block_on_this_thread(open_in_finder(missing, folder))),
            "cannot run open: No such file or directory (os error 2)");
}

// A table without an entry must give an error that names the program, and must not fall back to a
// system copy, which would open real dialogs during the test.
TEST(SetupDispatchTest, AnEmptyProgramTableNamesTheMissingProgram) {
  const SystemPrograms empty;
  const std::string no_osascript = "osascript is not available on this system";
  EXPECT_EQ(block_on_this_thread(show_main_menu(empty)).error().single_line(), no_osascript);
  EXPECT_EQ(block_on_this_thread(show_client_choice(empty)).error().single_line(), no_osascript);
  EXPECT_EQ(status_text(block_on_this_thread(show_connected_notice(empty))), no_osascript);
  EXPECT_EQ(status_text(block_on_this_thread(open_in_finder(empty, "/home/user"))),
            "open is not available on this system");

  // From Finder the failure dialog cannot be shown either; the run's own error stands.
  testing::TempWorkspace workspace;
  // Built without SetupHarness, because its programs() would fill in the very entries that have to
  // be absent here.
  const fs::path launcher = workspace.path(kInstalledLauncher);
  workspace.write("Apps/Zuvo Local Test.app/Contents/Resources/update-config.json", "{}");
  const Status outcome = block_on_this_thread(report_setup_failure(
      {}, testing::fixed_environment({{"HOME", "/home/user"}}), SetupHarness::services(empty, launcher)));
  EXPECT_EQ(status_text(outcome), no_osascript);
}

}  // namespace
}  // namespace zuvo::pellan
