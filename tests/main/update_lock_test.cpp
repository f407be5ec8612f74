/*
 * Checks how an engine finds the app bundle it runs from and takes a shared lock on that
 * installation's engine.lock, which an updater would lock exclusively. The path rule is tested on
 * plain strings first. A fixture then builds a throwaway bundle with a HOME beside it, acquires
 * the lock, and plays the updater through a second open of the same file. State such as a pending
 * marker has to be on disk before acquiring, because that call decides the outcome. Outside a
 * bundle, acquiring succeeds but holds nothing.
 */
#include "main/update_lock.h"

#include <gtest/gtest.h>

#include "installer_readiness/update_state.h"
#include "platform/file_lock.h"
#include "support/fixed_environment.h"
#include "support/temp_workspace.h"

namespace zuvo {
namespace {

using testing::fixed_environment;
using testing::TempWorkspace;

TEST(FindAppBundleTest, OnlyTheExactBundleLayoutCounts) {
  // The executable must sit directly in Contents/MacOS, matched with case, under a folder with a
  // non-empty name before ".app". The result is normalized: "/x//Zuvo.app/Contents/MacOS/kadrel/"
  // gives "/x/Zuvo.app", without the doubled slash.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"/Applications/Zuvo.app/Contents/MacOS/kadrel", "/Applications/Zuvo.app"},
      {"/Zuvo.app/Contents/MacOS/kadrel", "/Zuvo.app"},
      {"Zuvo.app/Contents/MacOS/kadrel", "Zuvo.app"},
      {"/x/My.Tool.app/Contents/MacOS/kadrel", "/x/My.Tool.app"},
      {"/x//Zuvo.app/Contents/MacOS/kadrel/", "/x/Zuvo.app"},
      {"/Applications/Zuvo.app/Contents/MacOS/bin/kadrel", std::nullopt},
      {"/Applications/Zuvo.APP/Contents/MacOS/kadrel", std::nullopt},
      {"/Applications/.app/Contents/MacOS/kadrel", std::nullopt},
      {"/Applications/Zuvo.app/contents/MacOS/kadrel", std::nullopt},
      {"/Applications/Zuvo.app/Contents/Macos/kadrel", std::nullopt},
      {"/Contents/MacOS/kadrel", std::nullopt},
      {"Contents/MacOS/kadrel", std::nullopt},
      {"/usr/local/bin/kadrel", std::nullopt},
      {"/", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [executable, bundle] : cases) {
    const auto found = find_app_bundle(executable);
    if (bundle) {
      ASSERT_TRUE(found.has_value()) << executable;
      // Compares the raw strings, because path equality goes element by element and would accept
      // "/x//Zuvo.app" as "/x/Zuvo.app".
      EXPECT_EQ(found->native(), *bundle) << executable;
    } else {
      EXPECT_FALSE(found.has_value()) << executable << " gave " << found->native();
    }
  }
}

// An installed app: <root>/Zuvo.app/Contents/MacOS/kadrel and a HOME beside it.
class BundledEngineTest : public ::testing::Test {
 protected:
  BundledEngineTest() {
    // The state folder is left out on purpose, so acquire() also has to work with an empty HOME.
    workspace_.write("Zuvo.app/Contents/MacOS/kadrel", "engine");
    std::filesystem::create_directory(workspace_.path("home"));
  }

  std::filesystem::path executable() const { return workspace_.path("Zuvo.app/Contents/MacOS/kadrel"); }
  std::filesystem::path home() const { return workspace_.path("home"); }
  std::filesystem::path state_folder() const {
    return update_state_folder(home(), workspace_.path("Zuvo.app")).value();
  }
  EnvironmentLookup environment() const { return fixed_environment({{"HOME", home().string()}}); }
  Result<UpdateLock> acquire() const { return acquire_update_lock(executable(), environment()); }

  // What an updater would do: its own open of engine.lock, locked exclusively.
  Result<platform::Fd> lock_as_updater() const {
    // Also runs when the folder already exists, as it does after an engine has acquired its lock.
    if (auto created = create_update_state_folder(state_folder()); !created.ok()) return std::move(created).error();
    auto fd = open_engine_lock(state_folder());
    if (!fd.ok()) return fd;
    // Engine and updater share one process here, so the lock must belong to the open file. Locks
    // owned by the process would never conflict.
    if (auto locked = platform::try_lock_file(fd->get(), platform::LockKind::exclusive); !locked.ok()) {
      return std::move(locked).error();
    }
    // The lock lasts while this descriptor is open, so a test that needs it held keeps the result
    // in a variable.
    return fd;
  }

  TempWorkspace workspace_;
};

TEST_F(BundledEngineTest, HoldsASharedLockInTheInstallationsStateFolder) {
  auto lock = acquire();
  ASSERT_TRUE(lock.ok()) << lock.error().single_line();
  EXPECT_TRUE(lock->held());
  EXPECT_EQ(testing::read_file(state_folder() / "engine.lock"), "");

  auto second_engine = acquire();
  ASSERT_TRUE(second_engine.ok()) << "engines of one installation share the lock";
  EXPECT_TRUE(second_engine->held());

  const auto updater = lock_as_updater();
  ASSERT_FALSE(updater.ok());
  // The kind tells a lock held elsewhere from a failure to create the folder or open the file.
  EXPECT_EQ(updater.error().kind(), ErrorKind::would_block);

  // Both must go: one remaining shared lock is enough to keep an exclusive one out.
  lock->release();
  second_engine->release();
  EXPECT_TRUE(lock_as_updater().ok()) << "closing the descriptors ends the shared lock";
}

TEST_F(BundledEngineTest, BundleReachedThroughALinkUsesTheSameState) {
  std::filesystem::create_directory_symlink(workspace_.path("Zuvo.app"), workspace_.path("Shortcut.app"));
  auto lock = acquire_update_lock(workspace_.path("Shortcut.app/Contents/MacOS/kadrel"), environment());
  ASSERT_TRUE(lock.ok()) << lock.error().single_line();
  // state_folder() is derived from Zuvo.app, so a folder keyed by the link's own path would leave
  // this file missing.
  EXPECT_TRUE(std::filesystem::exists(state_folder() / "engine.lock"));
  EXPECT_FALSE(lock_as_updater().ok());
}

TEST_F(BundledEngineTest, RefusesWhileAnUpdaterHoldsTheLock) {
  const auto updater = lock_as_updater();
  ASSERT_TRUE(updater.ok()) << updater.error().single_line();
  const auto refused = acquire();
  ASSERT_FALSE(refused.ok());
  // The outer message is for the user and the inner one is the system's; 11 is EAGAIN on Linux.
  EXPECT_EQ(refused.error().chain(),
            (std::vector<std::string>{"Zuvo is updating; reconnect after it finishes",
                                      "Resource temporarily unavailable (os error 11)"}));
}

TEST_F(BundledEngineTest, RefusesWhileAnUpdateIsUnverifiedAndLetsTheLockGo) {
  ASSERT_TRUE(create_update_state_folder(state_folder()).ok());
  // The marker is a directory here, so refusal does not depend on readable JSON inside it.
  std::filesystem::create_directory(state_folder() / "installation-pending.json");
  const auto refused = acquire();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().single_line(),
            "An earlier update has an unverified outcome. Preserve the update logs and finish recovery before "
            "starting Zuvo");
  EXPECT_TRUE(lock_as_updater().ok()) << "the refused engine must not keep its shared lock";
}

TEST_F(BundledEngineTest, RefusesASymlinkedLockFile) {
  ASSERT_TRUE(create_update_state_folder(state_folder()).ok());
  // The link's target does not exist. A check that follows links would see no file at all, so the
  // link itself has to be examined.
  std::filesystem::create_symlink(workspace_.path("missing"), state_folder() / "engine.lock");
  const auto refused = acquire();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().single_line(), "Refusing symlinked update lock");
}

TEST_F(BundledEngineTest, NeedsHome) {
  const auto refused = acquire_update_lock(executable(), fixed_environment({}));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().single_line(), "HOME required for packaged update coordination");
}

TEST_F(BundledEngineTest, MissingExecutableIsTheSystemError) {
  const auto refused = acquire_update_lock(workspace_.path("Zuvo.app/Contents/MacOS/gone"), environment());
  ASSERT_FALSE(refused.ok());
  // A single entry: the system error arrives without an update message wrapped around it.
  EXPECT_EQ(refused.error().chain(), std::vector<std::string>{"No such file or directory (os error 2)"});
}

TEST(UpdateLockTest, OutsideABundleNothingIsTouched) {
  TempWorkspace workspace;
  std::filesystem::create_directory(workspace.path("home"));
  const auto env_with_home = fixed_environment({{"HOME", workspace.path("home").string()}});
  for (const char* place : {"bin/kadrel", "Zuvo.app/Contents/MacOS/bin/kadrel", "Zuvo.APP/Contents/MacOS/kadrel"}) {
    const auto executable = workspace.write(place, "engine");
    // Without a bundle, a missing HOME is no error, unlike in NeedsHome.
    for (const auto& env : {fixed_environment({}), env_with_home}) {
      auto lock = acquire_update_lock(executable, env);
      ASSERT_TRUE(lock.ok()) << place << ": " << lock.error().single_line();
      EXPECT_FALSE(lock->held()) << place;
    }
  }
  // Half of the runs above knew this HOME, so a state folder made for an unbundled engine would
  // show up here.
  EXPECT_TRUE(std::filesystem::is_empty(workspace.path("home")));
}

TEST(UpdateLockTest, TheRunningTestProgramIsNotBundled) {
  // With no arguments the call looks at the running process itself, so this holds as long as the
  // test binary is not placed in a bundle layout.
  auto lock = acquire_update_lock();
  ASSERT_TRUE(lock.ok()) << lock.error().single_line();
  EXPECT_FALSE(lock->held());
}

}  // namespace
}  // namespace zuvo
