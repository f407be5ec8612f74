// Update checks and daily checks through the built pellan, run from its copy in a
// fake app bundle whose path holds "&" and blanks, with the macOS programs and
// Sparkle's tool answered by the stand-ins. The worker is a copy of the real
// program; where it runs detached, the test adopts it and waits, bounded, for it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "installer_readiness/update_state.h"
#include "platform/file_lock.h"
#include "platform/process_spawn.h"
#include "support/engine_session.h"
#include "support/eventually.h"
#include "support/fake_app_bundle.h"
#include "support/macos_standins.h"
#include "support/pellan_process.h"
#include "support/temp_workspace.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;
using standins::FileWrite;
using standins::RecordedCall;
using standins::ScriptedAnswer;
using testing::FakeAppBundle;
using testing::PellanRun;
using testing::standin_exits;
using testing::standin_killed;
using testing::standin_prints;

// The dialog texts are spelled out here, not taken from the program, so that a change of wording
// in the program fails a test.
constexpr std::string_view kUpToDate = "Zuvo is up to date.";
constexpr std::string_view kMajorUpgrade =
    "A major upgrade is available. It has not been installed; check the release offer before upgrading.";
constexpr std::string_view kQuestion =
    "A Zuvo update is available. Finish your edits and close Zuvo connections in Claude/Codex and any review "
    "windows before installing. Your footage and saved choices will be preserved.";
constexpr std::string_view kUpdated = "Zuvo has been updated. Reopen or reconnect Claude/Codex to load the new engine.";
// Just the opening of the failure dialog: the blank line is part of it, and the cause follows on
// the same string.
constexpr std::string_view kCouldNotComplete = "Zuvo could not complete the update.\n\n";
// The message reaches the script as an argument and is not pasted into its source, so quotes or
// backslashes in an error text can't change the script.
constexpr std::string_view kWorkerNoticeScript =
    "on run argv\ndisplay dialog (item 1 of argv) with title \"Zuvo updates\" buttons {\"OK\"} default button \"OK\"\n"
    "end run";
// Returns the name of the pressed button, which the worker reads from standard output. "Later" is
// the default, so pressing Return doesn't start an install.
constexpr std::string_view kWorkerQuestionScript =
    "on run argv\nset r to display dialog (item 1 of argv) with title \"Zuvo update\" buttons {\"Later\", "
    "\"Install\"} default button \"Later\"\nreturn button returned of r\nend run";
constexpr std::string_view kOptInText = "User opted in to daily update checks; no profile upload.\n";

// Builds an answer that holds the program back until `release` exists and then exits with `code`.
// A test can so keep a worker in the middle of its probe for as long as it needs.
ScriptedAnswer exits_after(int code, const fs::path& release) {
  ScriptedAnswer answer;
  answer.exit_code = code;
  answer.wait_for = release.native();
  return answer;
}

// The session a process belongs to, from /proc; none once it is gone.
std::optional<long> session_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  // For a process that is gone the file can't be opened and the text stays empty, which the
  // missing bracket below turns into no session.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The program name stands in brackets and may itself hold blanks or brackets, so fields are
  // counted from the last ")". In "412 (a) b) S 1 412 412" the part after it is "S 1 412 412".
  const auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 2));
  std::string state;
  long parent = 0, group = 0, session = 0;
  // The fields after the name are state, parent, process group and session, in that order, so the
  // first three are read just to reach the fourth.
  fields >> state >> parent >> group >> session;
  return session;
}

// Whether two copies of the program hold the same bytes, read a block at a time: the
// sanitized program is over 100 MB, and whole-file strings of it cost seconds.
bool same_program_bytes(const fs::path& first, const fs::path& second) {
  std::ifstream a(first, std::ios::binary);
  std::ifstream b(second, std::ios::binary);
  // A file that can't be opened makes the answer false, so two missing copies don't pass as equal.
  if (!a || !b) return false;
  std::vector<char> block_a(1 << 20);
  std::vector<char> block_b(1 << 20);
  // The last read comes up short and ends the loop, but its bytes are still compared first. A file
  // of 2.5 MiB takes three rounds, the third with half a block.
  while (a && b) {
    a.read(block_a.data(), static_cast<std::streamsize>(block_a.size()));
    b.read(block_b.data(), static_cast<std::streamsize>(block_b.size()));
    // The lengths are compared before the bytes, so memcmp sees only what this round has read, not
    // leftovers of the previous block.
    if (a.gcount() != b.gcount() ||
        std::memcmp(block_a.data(), block_b.data(), static_cast<std::size_t>(a.gcount())) != 0) {
      return false;
    }
  }
  // Leaving the loop because of a read error doesn't set the end-of-file flag, so a copy that was
  // only partly readable is not reported as equal.
  return a.eof() && b.eof();
}

// Adopts the detached workers of this test's children and reaps them, bounded.
class AdoptedWorkers {
 public:
  // A detached worker loses its parent when pellan exits. As a subreaper this process inherits it,
  // which is what allows waitpid on it later. The setting belongs to the whole process and must be
  // made before the worker is orphaned.
  AdoptedWorkers() { EXPECT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
  // The exit status once `pid` has ended, or none when it still runs at the deadline.
  static std::optional<int> wait_for_end(pid_t pid) {
    int status = 0;
    // WNOHANG gives 0 while the worker runs, so it is polled, for at most 60 seconds. A successful
    // wait also reaps the process, so a pid can be waited for once.
    const bool ended = testing::eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; },
                                           std::chrono::seconds(60));
    if (!ended) return std::nullopt;
    // An end by a signal is given as 128 plus its number, as shells do: signal 9 gives 137, which
    // can't be confused with a clean 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

// A bundle at "<tmp>/R&D builds/Apps/Zuvo Local Test.app" with a valid update
// configuration (build 41), its fake HOME and the stand-ins' state.
class UpdateProcessHarness {
 public:
  // The "&" and the blanks in the folder name pass through each path in these tests, so missing
  // XML escaping or bad argument splitting shows up here.
  UpdateProcessHarness()
      : bundle_(workspace_.path("R&D builds")), standins_(workspace_.path("standin-state")) {
    bundle_.write_update_config(FakeAppBundle::update_config_json(41));
  }

  const FakeAppBundle& bundle() const { return bundle_; }
  const testing::MacosStandins& standins() const { return standins_; }
  fs::path path(std::string_view relative) const { return workspace_.path(relative); }
  std::string app() const { return bundle_.app().native(); }
  // Worked out from HOME and the app's path, just as a process under test must do it; the tests
  // rely on both arriving at the same folder.
  fs::path state() const { return update_state_dir(bundle_.home(), bundle_.app()).value(); }
  // The label ends in the state folder's name, which ties the agent to this one bundle.
  std::string label() const { return "local.zuvo.updates." + state().filename().native(); }
  fs::path property_list() const { return bundle_.home() / "Library/LaunchAgents" / (label() + ".plist"); }
  fs::path opt_in_marker() const { return state() / "automatic-checks-enabled"; }
  fs::path scheduled_worker() const { return state() / "scheduled-update-worker"; }

  // HOME points into the workspace, so state folders and launch agents are created there and not
  // in the account that runs the tests.
  std::vector<std::string> env() const {
    return {standins_.environment_entry(), "HOME=" + bundle_.home().native()};
  }
  PellanRun run(std::vector<std::string> args) const { return testing::run_pellan(bundle_, env(), std::move(args)); }
  // Starts the worker mode directly and waits for it, so its exit status and standard error can be
  // checked. The detached start has a test of its own.
  PellanRun run_worker(const std::string& mode) const { return run({"--update-worker", app(), mode}); }

  // Entries of the state folder whose names begin with `prefix`.
  std::vector<fs::path> state_entries(std::string_view prefix) const {
    std::vector<fs::path> out;
    // Before a first run there is no state folder. That counts as no entries, since iterating over
    // a missing folder would throw.
    if (!fs::exists(state())) return out;
    for (const auto& entry : fs::directory_iterator(state())) {
      if (entry.path().filename().native().starts_with(prefix)) out.push_back(entry.path());
    }
    return out;
  }

  // Keeps the recorded order, so index 0 is the earliest call of that program.
  std::vector<RecordedCall> calls_of(std::string_view program) const {
    std::vector<RecordedCall> out;
    for (auto& call : standins_.calls()) {
      if (call.program == program) out.push_back(std::move(call));
    }
    return out;
  }

  // Each dialog as "notice: MESSAGE" or "question: MESSAGE".
  std::vector<std::string> dialogs() const {
    std::vector<std::string> out;
    for (const auto& call : calls_of("osascript")) {
      // The expected shape is -e, the script, --, the message. The count is tested first, which
      // makes the reads of args[1] to args[3] below valid.
      const bool known = call.args.size() == 4 && call.args[0] == "-e" && call.args[2] == "--";
      if (!known) {
        out.push_back("unexpected osascript call");
      } else if (call.args[1] == kWorkerNoticeScript) {
        out.push_back("notice: " + call.args[3]);
      } else if (call.args[1] == kWorkerQuestionScript) {
        out.push_back("question: " + call.args[3]);
      } else {
        // A script that matches neither text is reported under a label no test expects, so a
        // changed script fails the comparison and shows its message.
        out.push_back("another script: " + call.args[3]);
      }
    }
    return out;
  }

  // The line a worker writes after a probe, with the one probe log's path.
  std::string check_line(std::string_view result) const {
    const auto logs = state_entries("check-");
    // With no log or several the expected line can't be built. The returned sentence then fails
    // the caller's comparison and names the count.
    if (logs.size() != 1) return "expected one probe log, found " + std::to_string(logs.size());
    return "Zuvo update check: " + std::string(result) + "; log=" + logs[0].native() + "\n";
  }

  // Sparkle's answer to an install that swaps in build 42 with a new valid signature.
  ScriptedAnswer successful_install() const {
    ScriptedAnswer answer;
    // A successful install needs both files to change: the configuration for the raised build, the
    // signature state for a valid new app.
    answer.writes = {
        FileWrite{bundle_.update_config().native(), FakeAppBundle::update_config_json(42)},
        FileWrite{bundle_.codesign_state().native(), FakeAppBundle::codesign_state_text(true, "feedfacefeedface")}};
    return answer;
  }

 private:
  testing::TempWorkspace workspace_;
  FakeAppBundle bundle_;
  testing::MacosStandins standins_;
};

TEST(UpdateWorkerProcessTest, CheckForUpdatesReturnsWhileItsDetachedWorkerRuns) {
  // Has to come before pellan starts, or the worker could be orphaned to another process and the
  // wait below would fail.
  AdoptedWorkers adopted;
  UpdateProcessHarness harness;
  const fs::path release = harness.path("release-probe");
  harness.standins().queue("sparkle", exits_after(4, release));

  // Sparkle's probe waits for the release file, so the worker is still running when pellan returns.
  const PellanRun run = harness.run({"--check-updates", "ignored"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out + run.err, "");
  // The detached worker starts in its own time, so the recorded call is awaited and not expected
  // at once.
  ASSERT_TRUE(testing::eventually([&] { return !harness.calls_of("sparkle").empty(); }));
  // The process that called Sparkle is the worker itself, which is how the test learns a pid that
  // pellan doesn't print.
  const pid_t worker = static_cast<pid_t>(harness.calls_of("sparkle")[0].caller_pid);
  // A session leader's session number equals its own pid. Being in a session of its own, the
  // worker isn't tied to the terminal of the pellan that started it.
  EXPECT_EQ(session_of(worker), worker) << "the worker leads a session of its own";
  // Creating the file lets the probe end with 4, which the worker reports as "Current".
  std::ofstream(release).put('\n');

  // The worker must have ended before its log and dialogs are read, as they are written after the
  // probe.
  ASSERT_EQ(AdoptedWorkers::wait_for_end(worker), 0);
  const auto folders = harness.state_entries("worker-");
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(testing::read_file(folders[0] / "worker.log"), harness.check_line("Current"));
  // The copy has to keep the execute permission, or it could not be started as a worker.
  EXPECT_EQ(fs::status(folders[0] / "zuvo-update-worker").permissions(), fs::status(harness.bundle().pellan()).permissions());
  EXPECT_EQ(fs::file_size(folders[0] / "zuvo-update-worker"), fs::file_size(harness.bundle().pellan()));
  EXPECT_EQ(harness.calls_of("sparkle")[0].args,
            (std::vector<std::string>{harness.app(), "--probe", "--verbose", "--user-agent-name", "Zuvo",
                                      "--feed-url", std::string(FakeAppBundle::kLoopbackFeed)}));
  EXPECT_EQ(harness.dialogs(), std::vector<std::string>{"notice: " + std::string(kUpToDate)});
  // The dialog comes from the same process as the probe, so the detached worker handles the whole
  // check itself.
  EXPECT_EQ(harness.calls_of("osascript").at(0).caller_pid, worker);
}

TEST(UpdateWorkerProcessTest, ProbeOutcomeTable) {
  const std::string full_log = "Full updater log: {log}";
  const std::string not_current = "; not evidence that Zuvo is current";
  const struct {
    std::string name;
    std::string mode;
    // Writes the opt-in marker before the run. A scheduled worker does nothing without it, while a
    // manual one doesn't need it.
    bool opted_in;
    // Serves two purposes: these answers are queued, and their number is also the expected number
    // of Sparkle calls.
    std::vector<ScriptedAnswer> sparkle;
    std::vector<ScriptedAnswer> osascript;
    int status;
    // Standard error, "{check:NAME}" standing for the check line.
    std::string err;
    // The scheduled rows show the rule for a background check: it stays silent when the app is up
    // to date and when the probe fails, but tells the user about a major upgrade.
    std::vector<std::string> dialogs;
    // Zero for the two rows in which the worker stops before it probes: no opt-in, and an unknown
    // mode word.
    std::size_t probe_logs = 1;
  } rows[] = {
      {"a scheduled worker without the opt-in", "scheduled", false, {}, {}, 0, "", {}, 0},
      {"up to date, scheduled", "scheduled", true, {standin_exits(4)}, {}, 0, "{check:Current}", {}},
      {"up to date, manual", "manual", false, {standin_exits(4)}, {}, 0, "{check:Current}",
       {"notice: " + std::string(kUpToDate)}},
      {"a failed probe, manual", "manual", false, {standin_exits(3)}, {}, 1,
       "Error: " + full_log + "\n\nCaused by:\n    Sparkle check failed (exit Some(3))" + not_current + "\n",
       {"notice: " + std::string(kCouldNotComplete) + full_log + ": Sparkle check failed (exit Some(3))" + not_current}},
      {"a failed probe, scheduled", "scheduled", true, {standin_exits(3)}, {}, 1,
       "Error: " + full_log + "\n\nCaused by:\n    Sparkle check failed (exit Some(3))" + not_current + "\n", {}},
      {"a probe killed by a signal", "manual", false, {standin_killed(9)}, {}, 1,
       "Error: " + full_log + "\n\nCaused by:\n    Sparkle check failed (exit None)" + not_current + "\n",
       {"notice: " + std::string(kCouldNotComplete) + full_log + ": Sparkle check failed (exit None)" + not_current}},
      {"a major upgrade, manual", "manual", false, {standin_exits(2)}, {}, 0, "{check:MajorUpgrade}",
       {"notice: " + std::string(kMajorUpgrade)}},
      {"a major upgrade, scheduled", "scheduled", true, {standin_exits(2)}, {}, 0, "{check:MajorUpgrade}",
       {"notice: " + std::string(kMajorUpgrade)}},
      {"probe mode asks nothing", "probe", false, {standin_exits(0)}, {}, 0, "{check:Available}", {}},
      {"Later installs nothing", "manual", false, {standin_exits(0)}, {standin_prints("Later\n")}, 0,
       "{check:Available}", {"question: " + std::string(kQuestion)}},
      {"a question that cannot be shown", "manual", false, {standin_exits(0)}, {standin_exits(1)}, 1,
       "{check:Available}Error: Update dialog cancelled or unavailable\n",
       {"question: " + std::string(kQuestion),
        "notice: " + std::string(kCouldNotComplete) + "Update dialog cancelled or unavailable"}},
      {"another mode word", "sometimes", false, {}, {}, 1, "Error: invalid update mode\n", {}, 0},
  };

  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    UpdateProcessHarness harness;
    // The marker goes into the state folder the worker will work out for itself from HOME and the
    // app's path.
    if (row.opted_in) testing::write_file(harness.opt_in_marker(), kOptInText);
    for (const auto& answer : row.sparkle) harness.standins().queue("sparkle", answer);
    for (const auto& answer : row.osascript) harness.standins().queue("osascript", answer);

    const PellanRun run = harness.run_worker(row.mode);
    EXPECT_EQ(run.status, row.status);
    std::string err = row.err;
    // The check line holds the path of a log that didn't exist when the table was written, so it
    // is filled in after the run. A row without the placeholder is left as it is.
    for (const std::string name : {"Current", "MajorUpgrade", "Available"}) {
      const std::string placeholder = "{check:" + name + "}";
      if (const auto at = err.find(placeholder); at != std::string::npos) {
        err.replace(at, placeholder.size(), harness.check_line(name));
      }
    }
    const auto logs = harness.state_entries("check-");
    // Stops the test on a wrong count, because logs[0] is read below. Rows that expect no log hold
    // no "{log}" either, so they don't reach that read.
    ASSERT_EQ(logs.size(), row.probe_logs);
    // Replaces the placeholder wherever it occurs. The loop ends because the inserted path doesn't
    // contain "{log}" itself.
    for (auto at = err.find("{log}"); at != std::string::npos; at = err.find("{log}")) {
      err.replace(at, 5, logs[0].native());
    }
    std::vector<std::string> dialogs = row.dialogs;
    for (auto& dialog : dialogs) {
      if (const auto at = dialog.find("{log}"); at != std::string::npos) dialog.replace(at, 5, logs[0].native());
    }
    EXPECT_EQ(run.err, err);
    EXPECT_EQ(harness.dialogs(), dialogs);
    // One queued answer and one call mean the probe alone ran. An install would have called
    // Sparkle a second time.
    EXPECT_EQ(harness.calls_of("sparkle").size(), row.sparkle.size()) << "no install ran";
    // The prefix ends in a hyphen and so misses the pending marker, which the next line checks by
    // its full name.
    EXPECT_TRUE(harness.state_entries("install-").empty());
    EXPECT_FALSE(fs::exists(harness.state() / "installation-pending.json"));
  }
}

TEST(UpdateWorkerProcessTest, InstallChosenInTheDialogUpdatesTheBundle) {
  UpdateProcessHarness harness;
  // Answers are used in the order they were queued: this one for the probe, where 0 means that an
  // update is available, and the next for the install.
  harness.standins().queue("sparkle", standin_exits(0));
  harness.standins().queue("sparkle", harness.successful_install());
  // The line feed is there because osascript prints its result as a line; the worker has to drop
  // it before it compares the button's name.
  harness.standins().queue("osascript", standin_prints("Install\n"));

  const PellanRun run = harness.run_worker("manual");
  EXPECT_EQ(run.status, 0) << run.err;
  // Standard error holds the check line and nothing more, so the readiness lines of the install
  // must go to standard output.
  EXPECT_EQ(run.err, harness.check_line("Available"));
  // Before and after Sparkle's run; the seconds are the real clock's.
  const std::string absent = "Zuvo updater: installer services absent (";
  // The first line opens the output, and the second is looked for after a line feed, so a single
  // line can't satisfy both. The seconds are left out as they vary.
  EXPECT_TRUE(run.out.starts_with(absent) && run.out.find("\n" + absent) != std::string::npos) << run.out;
  EXPECT_EQ(harness.dialogs(), (std::vector<std::string>{"question: " + std::string(kQuestion),
                                                         "notice: " + std::string(kUpdated)}));
  const auto sparkle = harness.calls_of("sparkle");
  ASSERT_EQ(sparkle.size(), 2u);
  // The first call was the probe, so the second must be the real install. at() throws on a missing
  // argument where [] would read past the end.
  EXPECT_EQ(sparkle[1].args.at(1), "--check-immediately");
  EXPECT_EQ(harness.state_entries("install-").size(), 1u);
  // A settled install clears its marker; one left here would block the next install.
  EXPECT_FALSE(fs::exists(harness.state() / "installation-pending.json"));
  EXPECT_NE(testing::read_file(harness.bundle().update_config()).find("\"build\":42"), std::string::npos);
}

TEST(UpdateWorkerProcessTest, ASecondWorkerFailsWhileACheckHoldsTheLock) {
  UpdateProcessHarness harness;
  // The lock lasts as long as this variable, so it has to stay in scope until the worker has run.
  const auto held = lock_update_check(harness.state());
  ASSERT_TRUE(held.ok()) << held.error().single_line();

  const PellanRun run = harness.run_worker("manual");
  EXPECT_EQ(run.status, 1);
  const std::string busy = "Another update check is already running";
  const std::string cause = "Resource temporarily unavailable (os error 11)";
  // The same error appears in two forms: standard error puts the cause in a section of its own,
  // and the dialog joins both parts with a colon.
  EXPECT_EQ(run.err, "Error: " + busy + "\n\nCaused by:\n    " + cause + "\n");
  EXPECT_EQ(harness.dialogs(),
            std::vector<std::string>{"notice: " + std::string(kCouldNotComplete) + busy + ": " + cause});
  // The lock is taken before the probe, so the refused worker never starts Sparkle.
  EXPECT_TRUE(harness.calls_of("sparkle").empty());
}

TEST(UpdateWorkerProcessTest, ARunningEngineKeepsTheChosenInstallOut) {
  UpdateProcessHarness harness;
  // A real engine is used here, so the test covers the lock the engine takes itself and not one
  // taken by the test.
  harness.bundle().use_engine(ZUVO_KADREL_PATH);
  fs::create_directories(harness.path("footage"));
  // The engine needs the same HOME as the worker. With another one the two would use different
  // state folders and the lock would not stop the install.
  testing::EngineSession engine(harness.bundle().kadrel(), harness.path("footage"),
                                {"HOME=" + harness.bundle().home().native()});
  engine.initialize();  // answered once the engine holds its shared lock
  // One answer is enough: the probe finds an update, the user chooses "Install", and the engine's
  // lock then refuses before Sparkle is called again.
  harness.standins().queue("sparkle", standin_exits(0));
  harness.standins().queue("osascript", standin_prints("Install\n"));

  const PellanRun run = harness.run_worker("manual");
  EXPECT_EQ(run.status, 1);
  const std::string refusal =
      "Close Zuvo connections in Claude/Codex and review windows before installing; no processes were stopped: "
      "Resource temporarily unavailable (os error 11)";
  EXPECT_EQ(harness.dialogs(), (std::vector<std::string>{"question: " + std::string(kQuestion),
                                                         "notice: " + std::string(kCouldNotComplete) + refusal}));
  // The refusal comes before the marker is written, so nothing has to be recovered once the engine
  // is closed.
  EXPECT_FALSE(fs::exists(harness.state() / "installation-pending.json"));
  EXPECT_TRUE(harness.state_entries("install-").empty());
  EXPECT_EQ(harness.calls_of("sparkle").size(), 1u);
  // The lock is tested ahead of the signature, so codesign isn't started either.
  EXPECT_TRUE(harness.calls_of("codesign").empty());
}

TEST(DailyUpdateChecksProcessTest, EnableThenEnableAgainThenDisable) {
  UpdateProcessHarness harness;
  const PellanRun enabled = harness.run({"--enable-update-checks"});
  ASSERT_EQ(enabled.status, 0) << enabled.err;
  EXPECT_EQ(enabled.out + enabled.err, "");

  const std::string escaped_app = "R&amp;D builds/Apps/Zuvo Local Test.app";
  const std::string plist = testing::read_file(harness.property_list());
  EXPECT_NE(plist.find(escaped_app + "</string><string>scheduled</string>"), std::string::npos) << plist;
  // An unescaped "R&D" would make the property list invalid XML, and launchd could not load the
  // agent.
  EXPECT_EQ(plist.find("R&D"), std::string::npos) << plist;
  EXPECT_TRUE(plist.starts_with(R"(<?xml version="1.0"?><plist version="1.0"><dict><key>Label</key><string>)" +
                                harness.label() + "</string>"))
      << plist;
  EXPECT_EQ(testing::read_file(harness.opt_in_marker()), kOptInText);
  // The agent runs this copy and not the program inside the bundle, so the bytes must be equal for
  // a scheduled check to behave like a manual one.
  EXPECT_TRUE(same_program_bytes(harness.scheduled_worker(), harness.bundle().pellan()));
  EXPECT_EQ(fs::status(harness.scheduled_worker()).permissions(), fs::status(harness.bundle().pellan()).permissions());
  // The agent belongs to the login user's graphical session, whose launchd domain is named by the
  // numeric user id.
  const std::string domain = "gui/" + std::to_string(::getuid());
  auto launchctl = harness.calls_of("launchctl");
  ASSERT_EQ(launchctl.size(), 1u);
  // Bootstrap takes the domain and the file as two arguments. Bootout, further down, names the
  // service as one path made of domain and label.
  EXPECT_EQ(launchctl[0].args, (std::vector<std::string>{"bootstrap", domain, harness.property_list().native()}));
  EXPECT_EQ(harness.calls_of("id").at(0).args, std::vector<std::string>{"-u"});

  // The plain words are accepted as an argument just like the flag. The second request is refused,
  // so a registered agent isn't changed behind launchd's back.
  const PellanRun again = harness.run({"Enable daily update checks"});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "Error: Automatic check registration already exists; disable it before reconfiguring\n");
  EXPECT_EQ(testing::read_file(harness.property_list()), plist);
  // Still the one call from the first run, so the refusal came before launchctl was tried.
  EXPECT_EQ(harness.calls_of("launchctl").size(), 1u);

  const PellanRun disabled = harness.run({"--disable-update-checks"});
  EXPECT_EQ(disabled.status, 0) << disabled.err;
  // Read again because the earlier list was a snapshot taken before this run.
  launchctl = harness.calls_of("launchctl");
  ASSERT_EQ(launchctl.size(), 2u);
  EXPECT_EQ(launchctl[1].args, (std::vector<std::string>{"bootout", domain + "/" + harness.label()}));
  EXPECT_FALSE(fs::exists(harness.property_list()));
  EXPECT_FALSE(fs::exists(harness.opt_in_marker()));
  EXPECT_TRUE(fs::exists(harness.scheduled_worker())) << "a run of it may be under way";
}

TEST(DailyUpdateChecksProcessTest, FailuresTable) {
  const struct {
    std::string name;
    std::vector<std::string> args;
    // The program that gets the scripted answer; the others keep their normal behaviour, so a row
    // has one cause of failure.
    std::string program;
    ScriptedAnswer answer;
    std::string err;
    // One for the failed bootstrap, which isn't followed by a bootout, and zero where the user
    // can't be resolved, since the domain needs that id.
    std::size_t launchctl_calls;
  } rows[] = {
      {"a failed bootstrap is undone", {"--enable-update-checks"}, "launchctl",
       standin_exits(5, "Bootstrap failed: 5: Input/output error\n"),
       "Error: Automatic checks not enabled: Bootstrap failed: 5: Input/output error\n", 1},
      {"no login user", {"--enable-update-checks"}, "id", standin_exits(1, "id: cannot find name\n"),
       "Error: Cannot resolve login user\n", 0},
      {"no login user to disable for", {"--disable-update-checks"}, "id", standin_exits(1),
       "Error: Cannot resolve login user\n", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    UpdateProcessHarness harness;
    harness.standins().queue(row.program, row.answer);
    const PellanRun run = harness.run(row.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, row.err);
    EXPECT_EQ(harness.calls_of("launchctl").size(), row.launchctl_calls);
    // After a failure no half-finished state may remain. A leftover property list would make the
    // next attempt fail as already registered.
    EXPECT_FALSE(fs::exists(harness.property_list()));
    // A leftover opt-in marker would let a scheduled worker run although the user was told that
    // checks are not enabled.
    EXPECT_FALSE(fs::exists(harness.opt_in_marker()));
  }
}

TEST(DailyUpdateChecksProcessTest, DisablingWhatWasNeverEnabledRunsNoLaunchctl) {
  UpdateProcessHarness harness;
  const PellanRun run = harness.run({"Disable daily update checks"});
  EXPECT_EQ(run.status, 0) << run.err;
  // With no registration there is nothing to boot out, and disabling succeeds all the same, so
  // repeating it is harmless.
  EXPECT_TRUE(harness.calls_of("launchctl").empty());
  // The login user is looked up even here, which is why a failing id makes a disable request fail
  // in the table above.
  EXPECT_EQ(harness.calls_of("id").size(), 1u);
}

TEST(DailyUpdateChecksProcessTest, ReEnablingWhileAScheduledWorkerRunsFromTheOldCopy) {
  UpdateProcessHarness harness;
  ASSERT_EQ(harness.run({"--enable-update-checks"}).status, 0);
  const fs::path release = harness.path("release-probe");
  // Holds the worker in its probe, so its program file is in use during the disabling and enabling
  // below.
  harness.standins().queue("sparkle", exits_after(4, release));

  // As launchd would start it: the copy, with the agent's arguments.
  platform::ChildCommand command;
  // env sets the variables and then replaces itself with the worker, so the pid that spawn_child
  // returns is the worker's own.
  command.program = "/usr/bin/env";
  command.args = harness.env();
  command.args.insert(command.args.end(),
                      {harness.scheduled_worker().native(), "--update-worker", harness.app(), "scheduled"});
  command.discard_stdout = true;
  command.discard_stderr = true;
  auto started = platform::spawn_child(command.program, command);
  ASSERT_TRUE(started.ok()) << started.error().single_line();
  const pid_t worker = started->pid;
  // Disabling removes the opt-in marker, and a scheduled worker that doesn't find it stops without
  // probing. The test therefore waits until the worker is past that point.
  ASSERT_TRUE(testing::eventually([&] { return !harness.calls_of("sparkle").empty(); }));

  const PellanRun disabled = harness.run({"--disable-update-checks"});
  EXPECT_EQ(disabled.status, 0) << disabled.err;
  // Linux refuses to write to a program file that is being executed ("text file busy"), so a plain
  // overwrite of the old copy would fail here.
  const PellanRun enabled = harness.run({"--enable-update-checks"});
  EXPECT_EQ(enabled.status, 0) << enabled.err;
  EXPECT_TRUE(same_program_bytes(harness.scheduled_worker(), harness.bundle().pellan()));
  EXPECT_TRUE(fs::exists(harness.property_list()));

  std::ofstream(release).put('\n');
  // The worker is a direct child of this test, so it can be waited for without the adoption used
  // for detached workers.
  EXPECT_EQ(AdoptedWorkers::wait_for_end(worker), 0) << "the running worker finished undisturbed";
  // It was a scheduled check with the app up to date, and that combination shows no dialog.
  EXPECT_TRUE(harness.dialogs().empty());
}

}  // namespace
}  // namespace zuvo
