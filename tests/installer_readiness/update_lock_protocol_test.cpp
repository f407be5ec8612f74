// The lock protocol between the installer's side, in this process, and the real
// engine started from a fake app bundle, each with its own descriptors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "installer_readiness/update_state.h"
#include "platform/process_spawn.h"
#include "support/engine_session.h"
#include "support/eventually.h"
#include "support/fake_app_bundle.h"
#include "support/media_fixtures.h"
#include "support/temp_workspace.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

// Outermost text of the refusal an installer gets while an engine holds its lock; the system error
// follows as the second link of the chain.
constexpr std::string_view kEnginesRunning =
    "Close Zuvo connections in Claude/Codex and review windows before installing; no processes were stopped";

// Both sides must arrive at one state folder from the same two inputs, the bundle's home and its
// app path. The installer's calls run in this process on state(); the engine works the folder out
// by itself from HOME and the bundle it was started from.
class UpdateLockProtocolTest : public ::testing::Test {
 protected:
  UpdateLockProtocolTest() : bundle_(workspace_.root()) {
    bundle_.use_engine(ZUVO_KADREL_PATH);
    fs::create_directories(footage());
  }

  fs::path footage() const { return workspace_.path("my footage"); }
  fs::path state() const { return update_state_dir(bundle_.home(), bundle_.app()).value(); }
  // Gives the engine the same home that state() uses; with another HOME the two sides would lock
  // files in different folders.
  std::string home_entry() const { return "HOME=" + bundle_.home().native(); }

  // The engine from the bundle, run to its end with no client.
  platform::ChildOutput run_engine() const {
    // env sets the two variables and then becomes the engine, so the exit code and output are the
    // engine's own. With empty input, an engine that does start meets the end of its input instead
    // of waiting for a client.
    platform::ChildCommand command;
    command.program = "/usr/bin/env";
    command.args = {home_entry(), "MARLET_ROOT=" + footage().native(), bundle_.kadrel().native()};
    command.stdin_bytes = "";
    return testing::run_blocking(std::move(command));
  }

  // bundle_ is built inside workspace_.root(), so workspace_ has to be declared first.
  testing::TempWorkspace workspace_;
  testing::FakeAppBundle bundle_;
};

TEST_F(UpdateLockProtocolTest, ARunningEngineKeepsTheInstallerOutUntilItDies) {
  testing::EngineSession engine(bundle_.kadrel(), footage(), {home_entry()});
  engine.initialize();  // answered only after the start-up guard took its lock

  // The engine made its folder from its own bundle: the one the installer computes.
  const auto updates = bundle_.home() / "Library/Application Support/Zuvo/Updates";
  // Listing the folder, not just looking for state(), also shows that the engine made no second
  // one.
  std::vector<fs::path> folders(fs::directory_iterator(updates), fs::directory_iterator{});
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0], state());
  EXPECT_TRUE(fs::is_regular_file(state() / "engine.lock"));

  const auto refused = lock_engines_out_for_install(state());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().chain(), (std::vector<std::string>{std::string(kEnginesRunning),
                                                               "Resource temporarily unavailable (os error 11)"}));
  // A marker left by a refused attempt would turn away later engines and installers alike.
  EXPECT_FALSE(fs::exists(state() / "installation-pending.json"));

  // Through a link the bundle is the same installation; a copy elsewhere is another one.
  fs::create_directory_symlink(bundle_.app(), workspace_.path("Zuvo Link.app"));
  EXPECT_EQ(update_state_dir(bundle_.home(), workspace_.path("Zuvo Link.app")).value(), state());
  fs::create_directories(workspace_.path("Copies"));
  // Hard links give the copy the very files of the first bundle, so it is the path that makes its
  // state differ, not the contents.
  fs::copy(bundle_.app(), workspace_.path("Copies/Zuvo Local Test.app"),
           fs::copy_options::recursive | fs::copy_options::copy_symlinks | fs::copy_options::create_hard_links);
  const auto copy_state = update_state_dir(bundle_.home(), workspace_.path("Copies/Zuvo Local Test.app")).value();
  EXPECT_NE(copy_state, state());
  EXPECT_TRUE(lock_engines_out_for_install(copy_state).ok()) << "the copy's engine lock is its own";

  ASSERT_EQ(::kill(engine.pid(), SIGKILL), 0);
  // Death by a signal is reported as 128 plus its number, here 128 + 9 = 137.
  EXPECT_EQ(engine.wait_for_exit(), 128 + SIGKILL);
  EXPECT_TRUE(testing::eventually([&] { return lock_engines_out_for_install(state()).ok(); }))
      << "a killed engine leaves no lock behind";
}

TEST_F(UpdateLockProtocolTest, AnEngineStartedDuringAnInstallRefusesToRun) {
  // The returned object owns the lock's descriptor, so it has to stay in scope while the engine
  // runs.
  auto install = lock_engines_out_for_install(state());
  ASSERT_TRUE(install.ok()) << install.error().single_line();
  const auto refused = run_engine();
  EXPECT_EQ(refused.exit.code, 1);
  EXPECT_EQ(refused.stderr_lines.kept_text(),
            "Error: Zuvo is updating; reconnect after it finishes\n\nCaused by:\n"
            "    Resource temporarily unavailable (os error 11)\n");
  EXPECT_EQ(refused.stdout_bytes, "");
}

TEST_F(UpdateLockProtocolTest, TheInstallerRefusesAMarkerAndALinkedLock) {
  ASSERT_TRUE(write_pending_marker(state(), 41).ok());
  const auto pending = lock_engines_out_for_install(state());
  ASSERT_FALSE(pending.ok());
  // single_line joins the whole chain, so equality also shows that no system error stands behind
  // this refusal.
  EXPECT_EQ(pending.error().single_line(), kUnverifiedOutcomeMessage);
  // The refusal let the lock go: the engine sees the marker, not an install.
  const auto engine = run_engine();
  EXPECT_EQ(engine.exit.code, 1);
  EXPECT_EQ(engine.stderr_lines.kept_text(), "Error: " + std::string(kUnverifiedOutcomeMessage) + "\n");

  // The marker goes first, so that the link is the one remaining reason to refuse.
  ASSERT_TRUE(clear_pending_marker(state()).ok());
  fs::remove(state() / "engine.lock");
  fs::create_symlink(workspace_.path("elsewhere.lock"), state() / "engine.lock");
  const auto linked = lock_engines_out_for_install(state());
  ASSERT_FALSE(linked.ok());
  EXPECT_EQ(linked.error().single_line(), "Refusing symlinked update lock");
  // Opening through the dangling link with creation allowed would have made its target.
  EXPECT_FALSE(fs::exists(workspace_.path("elsewhere.lock")));
}

TEST_F(UpdateLockProtocolTest, AChildStartedDuringTheInstallDoesNotKeepTheLock) {
  auto install = lock_engines_out_for_install(state());
  ASSERT_TRUE(install.ok()) << install.error().single_line();
  auto check = lock_update_check(state());
  ASSERT_TRUE(check.ok()) << check.error().single_line();
  // Not even a program started some other way could inherit them.
  EXPECT_NE(::fcntl(install->get(), F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_NE(::fcntl(check->get(), F_GETFD) & FD_CLOEXEC, 0);
  // Started while both locks are held, and asleep for longer than the checks below need.
  platform::ChildCommand command;
  command.args = {"120"};
  auto child = platform::spawn_child("/bin/sleep", command);
  ASSERT_TRUE(child.ok()) << child.error().single_line();

  // This process gives up its descriptors after the child has started. A copy in the child would
  // keep the locks taken until the sleep ended.
  install->reset();
  check->reset();
  EXPECT_TRUE(testing::eventually([&] { return lock_engines_out_for_install(state()).ok(); }))
      << "the child inherited the installer's lock";
  EXPECT_TRUE(lock_update_check(state()).ok()) << "the child inherited the check's lock";
  // With WNOHANG, waitpid gives 0 while the child is still running. Had it ended, inherited
  // descriptors would have closed with it and the two checks above would pass for the wrong
  // reason.
  EXPECT_EQ(::waitpid(child->pid, nullptr, WNOHANG), 0) << "the child must still run for this to show anything";
  ::kill(child->pid, SIGKILL);
  ::waitpid(child->pid, nullptr, 0);
}

}  // namespace
}  // namespace zuvo
