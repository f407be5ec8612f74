// The guarded install in this process: install_update over the fake bundle, with
// PlistBuddy, codesign and Sparkle's tool answered by the macOS stand-ins, the
// file-backed bootstrap namespaces under the fake HOME and a virtual clock, so
// installer services that stay registered cost no real 30 seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>

#include "installer_readiness/update_state.h"
#include "pellan/update_install.h"
#include "platform/file_lock.h"
#include "standins/macos/file_bootstrap_namespaces.h"
#include "support/fake_app_bundle.h"
#include "support/macos_standins.h"
#include "support/outcome_text.h"
#include "support/temp_workspace.h"

namespace zuvo::pellan {
namespace {

namespace fs = std::filesystem;
using standins::FileWrite;
using standins::ScriptedAnswer;
using testing::FakeAppBundle;
using testing::standin_exits;
using testing::standin_killed;
using testing::status_text;

// The two hashes differ so that a row can change the app's identity on its own. kNewHash goes with
// a swapped-in bundle, and kOldHash with a signature that is broken while no new hash appears.
constexpr std::string_view kOldHash = "0123456789abcdef0123456789abcdef01234567";
constexpr std::string_view kNewHash = "fedcba9876543210fedcba9876543210fedcba98";
// One complete log line. Its text up to and including the blank after "(SUSparkleErrorDomain)." is
// the 67-byte prefix the log check looks for, and the sentence after it is free text.
constexpr std::string_view kError2001 =
    "Error: Update has failed due to error 2001 (SUSparkleErrorDomain). The update archive could not be extracted.";

// The bundle, its state and the stand-ins of one install.
class InstallHarness {
 public:
  InstallHarness() : bundle_(workspace_.root()), standins_(workspace_.path("standin-state")) {
    bundle_.write_update_config(FakeAppBundle::update_config_json(41));
    // Sparkle's tool in the bundle becomes a wrapper that finds this test's stand-in state.
    fs::remove(bundle_.sparkle());
    // The wrapper goes into the folder the original tool was just removed from, so whatever looks
    // for the tool inside the bundle finds the scripted one.
    standins_.wrapper(bundle_.sparkle().parent_path(), "sparkle");
    // System programs are reached through this table of paths, not through PATH, so a program
    // named here cannot reach the host's own copy.
    for (const auto& entry : kSystemProgramNames) {
      programs_.set(entry.program, standins_.wrapper(workspace_.path("bin"), entry.name));
    }
    // Level 0 is created up front because a test, or Sparkle's scripted answer, drops a file into
    // it to register a service. Left empty, it means that no installer service is present.
    fs::create_directories(standins::bootstrap_level_folder(home(), 0));
  }

  const FakeAppBundle& bundle() const { return bundle_; }
  const testing::MacosStandins& standins() const { return standins_; }
  fs::path home() const { return bundle_.home(); }
  fs::path state() const { return update_state_dir(home(), bundle_.app()).value(); }
  // The marker sits in the state folder beside the install logs. Its presence after a run means
  // that the outcome was not settled.
  fs::path marker() const { return state() / "installation-pending.json"; }
  // Nothing but the clock's pause function moves this value, so it is the sum of the pauses the
  // install asked for, starting from zero.
  std::chrono::nanoseconds waited() const { return *now_; }
  std::string readiness_lines() const { return readiness_.str(); }

  // An engine of this bundle holding its shared lock, for as long as the harness lives.
  void run_engine() {
    // The descriptor is kept in a member because closing it would drop the lock; a local variable
    // would release it before install() ran.
    engine_lock_ = open_engine_lock(state()).value();
    ASSERT_TRUE(platform::try_lock_file(engine_lock_.get(), platform::LockKind::shared).ok());
  }

  // A new object is built for each call, but its clock shares now_ with the harness, so the time
  // spent stays readable after the install has consumed the services.
  SetupServices services() const {
    SetupServices services;
    services.programs = programs_;
    // The path is copied into the lambda, so the callback doesn't depend on the harness's address.
    services.canonical_executable = [pellan = bundle_.pellan()]() -> Result<fs::path> { return pellan; };
    // This root must match the one behind bootstrap_level_folder(home(), 0); otherwise the files
    // that tests write there would not show up as registered services.
    services.bootstrap_namespaces =
        std::make_shared<standins::FileBootstrapNamespaces>(home() / standins::kBootstrapStandinFolder);
    // Both lambdas hold the same shared counter. A pause adds to it and returns at once, so a loop
    // that waits until 30 seconds have passed reaches its deadline without sleeping.
    services.clock = ReadinessClock{[now = now_] { return *now; },
                                    [now = now_](std::chrono::nanoseconds pause) { *now += pause; }};
    return services;
  }

  // Runs the asynchronous install to its end on the calling thread, so a test can look at files
  // and recorded calls right after it returns. Readiness lines collect in readiness_.
  Status install() { return block_on_this_thread(install_update(services(), bundle_.app(), home(), readiness_)); }

  // The install logs in the state folder.
  std::vector<fs::path> install_logs() const {
    std::vector<fs::path> logs;
    // An install refused early may leave no state folder, and directory_iterator throws on a
    // missing one, so that case counts as no logs.
    if (!fs::exists(state())) return logs;
    for (const auto& entry : fs::directory_iterator(state())) {
      const std::string name = entry.path().filename().native();
      // The hyphen matters: "installation-pending.json" continues with "a" after "install", so the
      // pending marker is not taken for a log.
      if (name.starts_with("install-") && name.ends_with(".log")) logs.push_back(entry.path());
    }
    return logs;
  }

  // What Sparkle writes when it swaps in the new bundle.
  FileWrite new_config(std::uint64_t build) const {
    // The write happens while the scripted Sparkle runs, so the install sees build 41 before it
    // and this build afterwards. 42 is a raise, and 0 breaks the rule that a build is a positive
    // integer.
    return {bundle_.update_config().native(), FakeAppBundle::update_config_json(build)};
  }
  FileWrite new_signature(bool valid, std::string_view hash) const {
    return {bundle_.codesign_state().native(), FakeAppBundle::codesign_state_text(valid, hash)};
  }
  FileWrite installer_left_registered() const {
    // The file's name is the service label and its content is empty. The label comes back word for
    // word in the expected "still registered" messages.
    return {(standins::bootstrap_level_folder(home(), 0) / "local.zuvo.test-spki").native(), ""};
  }

 private:
  // Declaration order carries meaning: the workspace is built before the members that take paths
  // from it, and destroyed after them, so the engine lock's descriptor is closed before the folder
  // goes.
  testing::TempWorkspace workspace_;
  FakeAppBundle bundle_;
  testing::MacosStandins standins_;
  SystemPrograms programs_;
  // Shared ownership lets the clock's lambdas advance the time from a const services() and keeps
  // the counter alive for as long as either side needs it.
  std::shared_ptr<std::chrono::nanoseconds> now_ = std::make_shared<std::chrono::nanoseconds>(0);
  std::ostringstream readiness_;
  platform::Fd engine_lock_;
};

// Standard output comes before standard error in the parameters. Rows put the error line on either
// one, because both end up in the same install log.
ScriptedAnswer sparkle_answer(int exit_code, std::vector<FileWrite> writes, std::string log_out = "",
                              std::string log_err = "") {
  ScriptedAnswer answer;
  answer.exit_code = exit_code;
  answer.writes = std::move(writes);
  answer.stdout_bytes = std::move(log_out);
  answer.stderr_bytes = std::move(log_err);
  return answer;
}

// Fills in the log path, which is known only after the run. Unless exactly one log exists the
// placeholder stays in the text, so a missing or extra log shows up as a mismatch.
std::string with_log(std::string text, const std::vector<fs::path>& logs) {
  const auto at = text.find("{log}");
  if (at != std::string::npos && logs.size() == 1) text.replace(at, 5, logs[0].native());
  return text;
}

// Each row sets up one install and checks three things together: the message, whether a log was
// made, and whether the marker stays. The marker goes after a proven success or a proven harmless
// failure; an unclear outcome keeps it.
TEST(UpdateInstallTest, OutcomeTable) {
  // Used where Sparkle may have changed something. The wording warns against deleting the marker,
  // which is why these rows also expect it to stay.
  const std::string needs_recovery =
      "; original choices are preserved. Do not delete the pending marker blindly. Log: {log}";
  // Used where the log holds one known harmless error and the bundle still has its old
  // configuration, identity and valid signature; the marker is then removed.
  const std::string old_app_usable = "; verified old Zuvo remains usable. Log: {log}";
  const std::string engines_running =
      "Close Zuvo connections in Claude/Codex and review windows before installing; no processes were stopped: "
      "Resource temporarily unavailable (os error 11)";
  const std::string error_4005(kSparkleError4005Line);

  const struct {
    std::string name;
    // Runs on a fresh harness before the install, either to queue program answers or to prepare
    // files and locks.
    std::function<void(InstallHarness&)> arrange;
    std::string expected;
    // True also for the row whose marker came from an earlier install: that marker blocks the new
    // run and is left in place.
    bool marker_stays;
    // Whether Sparkle ran, and so an install log exists.
    bool sparkle_ran = true;
  } rows[] = {
      {"a raised build with a valid signature",
       [](InstallHarness& h) {
         // Both writes are needed for success. A raised build with a bad signature, or exit 0 with
         // no change at all, is refused in the rows below.
         h.standins().queue("sparkle", sparkle_answer(0, {h.new_config(42), h.new_signature(true, kNewHash)}));
       },
       "ok", false},
      {"the same build",
       [](InstallHarness& h) { h.standins().queue("sparkle", sparkle_answer(0, {})); },
       "Installer returned without a newer activated bundle; preserve logs and pending marker", true},
      {"an unsigned new bundle",
       [](InstallHarness& h) {
         // The build is raised properly here, so the refusal can come from the signature alone.
         h.standins().queue("sparkle", sparkle_answer(0, {h.new_config(42), h.new_signature(false, kNewHash)}));
       },
       "Updated app signature failed verification", true},
      {"an invalid new configuration",
       [](InstallHarness& h) { h.standins().queue("sparkle", sparkle_answer(0, {h.new_config(0)})); },
       "build must increase monotonically from a positive integer", true},
      {"exit 1 with one 2001 line and the bundle unchanged",
       [](InstallHarness& h) {
         // Progress goes to standard output and the error to standard error. Taken together the
         // log holds a single "Error:" line, which is what makes the failure harmless.
         h.standins().queue("sparkle", sparkle_answer(1, {}, "Downloading update...\n", std::string(kError2001) + "\n"));
       },
       "Update failed (exit Some(1))" + old_app_usable, false},
      {"two Error: lines",
       [](InstallHarness& h) {
         // The first line alone would pass. The second "Error:" line makes the log ambiguous, so
         // the run is treated as unresolved.
         h.standins().queue("sparkle", sparkle_answer(1, {}, "", std::string(kError2001) + "\nError: and another\n"));
       },
       "Update outcome needs recovery (exit Some(1))" + needs_recovery, true},
      {"the exact 4005 line",
       [&](InstallHarness& h) { h.standins().queue("sparkle", sparkle_answer(3, {}, error_4005 + "\r\n")); },
       "Update failed (exit Some(3))" + old_app_usable, false},
      {"the 4005 line with more text",
       [&](InstallHarness& h) { h.standins().queue("sparkle", sparkle_answer(1, {}, error_4005 + " Retry.\n")); },
       "Update outcome needs recovery (exit Some(1))" + needs_recovery, true},
      {"exit 1 after the configuration changed",
       [](InstallHarness& h) {
         // The log shows the harmless 2001 error, yet the configuration now says 42. A good log is
         // not enough when the bundle on disk has changed.
         h.standins().queue("sparkle", sparkle_answer(1, {h.new_config(42)}, std::string(kError2001) + "\n"));
       },
       "Update outcome needs recovery (exit Some(1))" + needs_recovery, true},
      {"exit 1 after the identity changed",
       [](InstallHarness& h) {
         // The configuration still says 41 and the signature is valid, so comparing the
         // code-directory hash is what reveals the swapped app.
         h.standins().queue("sparkle",
                            sparkle_answer(1, {h.new_signature(true, kNewHash)}, std::string(kError2001) + "\n"));
       },
       "Update outcome needs recovery (exit Some(1))" + needs_recovery, true},
      {"exit 1 after the signature broke",
       [](InstallHarness& h) {
         // No new hash appears here; the failed verification alone is enough to deny that the old
         // app remains usable.
         h.standins().queue("sparkle",
                            sparkle_answer(1, {h.new_signature(false, kOldHash)}, std::string(kError2001) + "\n"));
       },
       "Update outcome needs recovery (exit Some(1))" + needs_recovery, true},
      {"killed by a signal",
       [](InstallHarness& h) {
         // A process ended by a signal has no exit status, hence "exit None". Even with the
         // harmless line in the log, such an end is not accepted as an ordinary failure.
         auto killed = standin_killed(9);
         killed.stderr_bytes = std::string(kError2001) + "\n";
         h.standins().queue("sparkle", killed);
       },
       "Update outcome needs recovery (exit None)" + needs_recovery, true},
      {"installer services still registered after the run",
       [](InstallHarness& h) {
         // Exit 0 and a correct new bundle would be a success, but a service that stays registered
         // means the installer may still be at work, so the marker is kept.
         h.standins().queue("sparkle", sparkle_answer(0, {h.new_config(42), h.new_signature(true, kNewHash),
                                                          h.installer_left_registered()}));
       },
       "Installer outcome remains pending. Log: {log}: Installer services still registered: local.zuvo.test-spki. "
       "Recovery remains pending; no processes stopped",
       true},
      {"installer services registered before the run",
       [](InstallHarness& h) { testing::write_file(h.installer_left_registered().path, ""); },
       "Installer services still registered: local.zuvo.test-spki. Recovery remains pending; no processes stopped",
       false, false},
      {"another Sparkle version",
       [](InstallHarness& h) { h.bundle().write_sparkle_version("2.9.0"); },
       "Installer readiness requires pinned Sparkle 2.10.0; revalidate before upgrading", false, false},
      {"codesign failing before the install",
       [](InstallHarness& h) { h.standins().queue("codesign", standin_exits(1, "internal error\n")); },
       "App signature failed verification", false, false},
      {"no identity line before the install",
       [](InstallHarness& h) {
         // The first line lets verification pass, so the install gets as far as reading the
         // identity. The blank before CDHash keeps that line from counting, since the key must
         // start the line.
         testing::write_file(h.bundle().codesign_state(), "valid\nIdentifier=local.zuvo.test\n CDHash=indented\n");
       },
       "Missing sealed app code-directory hash", false, false},
      {"an engine running",
       [](InstallHarness& h) { h.run_engine(); },
       engines_running, false, false},
      {"a marker left by an earlier install",
       [](InstallHarness& h) { testing::write_file(h.marker(), R"({"previous_build":"41"})"); },
       std::string(kUnverifiedOutcomeMessage), true, false},
  };

  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A new harness per row keeps queued answers, the clock and leftover markers from leaking into
    // the next row.
    InstallHarness harness;
    row.arrange(harness);
    const Status outcome = harness.install();
    // Read after the install, because the log's name is chosen during it and with_log needs the
    // path.
    const auto logs = harness.install_logs();
    EXPECT_EQ(status_text(outcome), with_log(row.expected, logs));
    EXPECT_EQ(logs.size(), row.sparkle_ran ? 1u : 0u);
    EXPECT_EQ(fs::exists(harness.marker()), row.marker_stays);
    if (row.marker_stays) {
      // The value is 41 even where Sparkle wrote 42, so the marker has to record the build from
      // before the swap.
      EXPECT_EQ(testing::read_file(harness.marker()), R"({"previous_build":"41"})");
    }
  }
}

// Pins the order of the guard: verify the app, read its identity, check Sparkle's version, read
// the bundle identifier, run Sparkle, then verify again.
TEST(UpdateInstallTest, ASuccessfulInstallRunsEachProgramInOrder) {
  InstallHarness harness;
  harness.standins().queue("sparkle", sparkle_answer(0, {harness.new_config(42), harness.new_signature(true, kNewHash)},
                                                     "Installing 1.0.42\n"));
  ASSERT_EQ(status_text(harness.install()), "ok");

  const std::string app = harness.bundle().app().native();
  const auto calls = harness.standins().calls();
  // An ASSERT, because the lines below index into the list and would read past its end if a call
  // were missing.
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{"--verify", "--deep", "--strict", app}));
  // Reads the code-directory hash of the old app, which a failed run is later compared with. It
  // must come before Sparkle can replace the bundle.
  EXPECT_EQ(calls[1].args, (std::vector<std::string>{"--display", "--verbose=4", app}));
  // Sparkle's version is read from its own property list before the tool is started, so a version
  // that isn't the pinned one is refused without running it.
  EXPECT_EQ(calls[2].args, (std::vector<std::string>{"-c", "Print :CFBundleShortVersionString",
                                                     harness.bundle().sparkle_info_plist().native()}));
  EXPECT_EQ(calls[3].args,
            (std::vector<std::string>{"-c", "Print :CFBundleIdentifier", app + "/Contents/Info.plist"}));
  EXPECT_EQ(calls[4].program, "sparkle");
  EXPECT_EQ(calls[4].args, (std::vector<std::string>{app, "--check-immediately", "--interactive", "--verbose",
                                                     "--user-agent-name", "Zuvo", "--feed-url",
                                                     std::string(FakeAppBundle::kLoopbackFeed)}));
  EXPECT_EQ(calls[5].program, "codesign");
  // The swapped-in bundle gets the same deep, strict verification as the old one. On success the
  // identity is not read again, as a new hash is expected.
  EXPECT_EQ(calls[5].args, calls[0].args);

  // One line comes from the check before Sparkle and one from the check after it. Both show 0.000s
  // because no service was present and the virtual clock never moved.
  EXPECT_EQ(harness.readiness_lines(), "Zuvo updater: installer services absent (0.000s)\n"
                                       "Zuvo updater: installer services absent (0.000s)\n");
  ASSERT_EQ(harness.install_logs().size(), 1u);
  EXPECT_EQ(testing::read_file(harness.install_logs()[0]), "Installing 1.0.42\n");
}

TEST(UpdateInstallTest, TheInstallLogHoldsBothOfSparklesOutputs) {
  InstallHarness harness;
  // The text is split over the two streams, so a log that captured just one of them would fail the
  // comparison below.
  harness.standins().queue("sparkle", sparkle_answer(1, {}, "Downloading\n", std::string(kError2001) + "\n"));
  EXPECT_FALSE(harness.install().ok());
  ASSERT_EQ(harness.install_logs().size(), 1u);
  EXPECT_EQ(testing::read_file(harness.install_logs()[0]), "Downloading\n" + std::string(kError2001) + "\n");
}

TEST(UpdateInstallTest, ServicesThatStayAreWaitedForThirtySecondsOfTheClock) {
  InstallHarness harness;
  // No service exists when the install starts, so the first readiness check passes without waiting
  // and the whole wait falls after Sparkle's run.
  harness.standins().queue("sparkle", sparkle_answer(0, {harness.installer_left_registered()}));
  EXPECT_FALSE(harness.install().ok());
  // The lower bound shows the install doesn't give up early. The upper one allows less than a
  // second of overshoot, as from a last pause that crosses the deadline.
  EXPECT_GE(harness.waited(), std::chrono::seconds(30));
  EXPECT_LT(harness.waited(), std::chrono::seconds(31));
}

TEST(UpdateInstallTest, AnEngineRunningStopsTheInstallBeforeAnyProgramRuns) {
  InstallHarness harness;
  harness.run_engine();
  EXPECT_FALSE(harness.install().ok());
  // Not even codesign has run, so the engine's lock is tested before the app is inspected.
  EXPECT_TRUE(harness.standins().calls().empty());
  EXPECT_TRUE(harness.install_logs().empty());
}

TEST(UpdateInstallTest, SparkleLogSafeFailureTable) {
  // This text ends in a blank and counts 67 bytes with it. Cutting it to 66 drops that blank, and
  // the line is then no longer accepted.
  const std::string prefix(kSparkleError2001Prefix);
  // Unlike the 2001 text, this one must match the whole line: 178 of its 179 bytes, or extra words
  // after it, are refused. A carriage return before the line feed is ignored.
  const std::string line_4005(kSparkleError4005Line);
  const struct {
    std::string name;
    // A Result rather than a string, so a log that could not be read goes through the same check
    // and comes out as not safe.
    Result<std::string> log;
    bool safe;
  } cases[] = {
      {"the 2001 prefix with more text", "Checking\n" + prefix + "The archive is damaged.\nDone\n", true},
      {"exactly the 67-byte prefix", prefix, true},
      {"CRLF lines", "Checking\r\n" + prefix + "More.\r\n", true},
      {"the prefix without its blank", prefix.substr(0, 66) + "\n", false},
      {"the 179-byte line", line_4005 + "\n", true},
      {"the 4005 line in CRLF", line_4005 + "\r\n", true},
      {"the 4005 line with more text", line_4005 + " Retry.\n", false},
      {"the 4005 line cut short", line_4005.substr(0, 178) + "\n", false},
      {"two Error: lines", prefix + "x\nError: another\n", false},
      {"the same line twice", prefix + "x\n" + prefix + "x\n", false},
      {"no Error: line", "Installed\n", false},
      {"an indented Error: line is not one", "  " + prefix + "x\n", false},
      {"another error alone", "Error: Update has failed due to error 2002 (SUSparkleErrorDomain). x\n", false},
      {"an unreadable log", Error("No such file or directory (os error 2)"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The check counts lines that begin with "Error:" and wants exactly one. The same harmless
    // line twice is therefore refused, and an indented one is not counted at all.
    EXPECT_EQ(sparkle_log_shows_safe_failure(c.log), c.safe);
  }
}

TEST(UpdateInstallTest, AnInstallLogIsTextOnlyWhenItIsValidUtf8) {
  testing::TempWorkspace workspace;
  const auto clean = workspace.write("clean.log", std::string(kError2001) + "\n");
  // The byte 0xff can't occur in UTF-8. Apart from it and a blank the log equals the clean one, so
  // the encoding alone decides the result.
  const auto invalid = workspace.write("invalid.log", std::string(kError2001) + " \xff\n");
  EXPECT_TRUE(sparkle_log_shows_safe_failure(read_install_log(clean)));
  const auto read = read_install_log(invalid);
  EXPECT_FALSE(read.ok());
  EXPECT_FALSE(sparkle_log_shows_safe_failure(read));
  // A missing log is an error and not an empty text, so it can't be mistaken for a log without
  // errors.
  EXPECT_FALSE(read_install_log(workspace.path("missing.log")).ok());
}

}  // namespace
}  // namespace zuvo::pellan
