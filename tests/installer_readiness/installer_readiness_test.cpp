/*
 * Runs check_installer_services_absent, which looks up three service names made from a bundle
 * identifier in the task's namespace and its parents, and repeats the pass until none is left or
 * 30 seconds have gone. Most tests use a fake that holds the registrations, the failures to inject
 * and the clock, so the waits pass in simulated time. The results are read from the returned
 * status, the printed line and the fake's counts of lookups, sleeps and held ports. The last two
 * tests swap in file-backed and system namespaces.
 */
#include "installer_readiness/installer_readiness.h"

#include <gtest/gtest.h>

#include <sstream>

#include "standins/macos/fake_bootstrap_namespaces.h"
#include "standins/macos/file_bootstrap_namespaces.h"
#include "support/temp_workspace.h"

namespace zuvo {
namespace {

using namespace std::chrono_literals;
using standins::FakeBootstrapNamespaces;

constexpr std::string_view kIdentifier = "local.zuvo.test";

struct Checked {
  Status status;
  std::string out;
};

// The fake is passed both as the namespaces and as the source of the clock. The check's own pauses
// are therefore what brings a registration to its removal time.
Checked check(FakeBootstrapNamespaces& namespaces, std::string_view identifier = kIdentifier) {
  std::ostringstream out;
  auto status = check_installer_services_absent(identifier, namespaces, namespaces.clock(), out);
  return {std::move(status), out.str()};
}

// Returns a plain word on success because error() needs a failed status. A case that wrongly
// passes then shows up as a readable mismatch.
std::string failure_of(const Checked& checked) {
  return checked.status.ok() ? "succeeded" : checked.status.error().single_line();
}

TEST(InstallerReadinessTest, IdentifiersOutsideTheAlphabetAreRefusedBeforeAnyLookup) {
  // The 256-byte entry is one past the longest accepted length, since the next test passes with
  // 255. The string with a zero byte needs its length given, or it would end after the "a".
  const std::vector<std::string> identifiers = {"local_zuvo",           "local zuvo",           "",
                                                std::string(256, 'a'),  std::string("a\0b", 3), "caf\xc3\xa9"};
  for (const auto& identifier : identifiers) {
    FakeBootstrapNamespaces namespaces;
    const auto checked = check(namespaces, identifier);
    EXPECT_EQ(failure_of(checked), "Invalid bundle identifier for installer readiness") << identifier;
    // An empty lookup list shows that the identifier was refused before any namespace was asked.
    EXPECT_TRUE(namespaces.looked_up().empty()) << identifier;
    EXPECT_EQ(checked.out, "");
  }
}

TEST(InstallerReadinessTest, LongIdentifiersGiveNamesCutToTheirLast127Bytes) {
  const std::string identifier = std::string(200, 'a') + std::string(55, 'B');
  FakeBootstrapNamespaces namespaces;
  const auto checked = check(namespaces, identifier);
  ASSERT_TRUE(checked.status.ok()) << failure_of(checked);
  // The suffix takes 5 of the 127 bytes, which leaves 122 for the identifier. Names are cut from
  // the front, so this tail is 67 times "a" and then all 55 "B", and the suffix that tells the
  // three names apart survives.
  const std::string tail = identifier.substr(identifier.size() - 122);
  // Each name in the task's namespace, then in the root.
  EXPECT_EQ(namespaces.looked_up(),
            (std::vector<std::string>{tail + "-spks", tail + "-spks", tail + "-spki", tail + "-spki", tail + "-spkp",
                                      tail + "-spkp"}));
  EXPECT_EQ(installer_service_names("a.b")[1], "a.b-spki");
}

// With nothing to wait for, the first pass settles it: no pause, and an elapsed time of zero.
TEST(InstallerReadinessTest, NothingRegisteredTakesOnePass) {
  FakeBootstrapNamespaces namespaces;
  const auto checked = check(namespaces);
  ASSERT_TRUE(checked.status.ok()) << failure_of(checked);
  EXPECT_EQ(checked.out, "Zuvo updater: installer services absent (0.000s)\n");
  EXPECT_EQ(namespaces.sleeps(), 0);
  EXPECT_EQ(namespaces.ports_held(), 0u) << "every parent port is released";
}

TEST(InstallerReadinessTest, WaitsForServicesToGoAndGivesUpAfterThirtySeconds) {
  struct Case {
    std::string what;
    // The number of nested namespaces. Level 0 is the task's own and the highest level is the
    // root.
    int levels;
    int level;
    // Simulated time at which the name disappears; nullopt keeps it registered for the whole wait.
    std::optional<std::chrono::milliseconds> removed_at;
    std::string failure;  // empty: success
    int sleeps;
    std::string elapsed;
  };
  // The sleep counts follow from a pause of 25 ms. A name gone at 60 ms is still there in the
  // passes at 0, 25 and 50 ms and missing at 75 ms, which makes 3 sleeps and "0.075". A name that
  // stays uses up the 30 s in 1200 pauses.
  const std::vector<Case> cases = {
      {"gone after 100 ms", 2, 0, 100ms, "", 4, "0.100"},
      {"registered in the root only", 4, 3, 60ms, "", 3, "0.075"},
      {"stays",
       2,
       0,
       std::nullopt,
       "Installer services still registered: local.zuvo.test-spki. Recovery remains pending; no processes stopped",
       1200,
       ""},
      {"stays in the root", 3, 2, std::nullopt,
       "Installer services still registered: local.zuvo.test-spki. Recovery remains pending; no processes stopped",
       1200, ""},
  };
  for (const auto& c : cases) {
    FakeBootstrapNamespaces namespaces(c.levels);
    namespaces.register_name(c.level, "local.zuvo.test-spki", c.removed_at);
    const auto checked = check(namespaces);
    if (c.failure.empty()) {
      ASSERT_TRUE(checked.status.ok()) << c.what << ": " << failure_of(checked);
      EXPECT_EQ(checked.out, "Zuvo updater: installer services absent (" + c.elapsed + "s)\n") << c.what;
    } else {
      EXPECT_EQ(failure_of(checked), c.failure) << c.what;
      EXPECT_EQ(namespaces.now(), 30s) << c.what << ": the last pause ends exactly at the bound";
      // The line about absent services is printed on success, so giving up must leave the output
      // empty.
      EXPECT_EQ(checked.out, "") << c.what;
    }
    EXPECT_EQ(namespaces.sleeps(), c.sleeps) << c.what;
    EXPECT_EQ(namespaces.ports_held(), 0u) << c.what;
  }
}

// The two names sit in different namespaces and still end up in one message. The -spki name is not
// registered and must not appear in it.
TEST(InstallerReadinessTest, EveryNameThatStaysIsListed) {
  FakeBootstrapNamespaces namespaces;
  namespaces.register_name(0, "local.zuvo.test-spks");
  namespaces.register_name(1, "local.zuvo.test-spkp");
  EXPECT_EQ(failure_of(check(namespaces)),
            "Installer services still registered: local.zuvo.test-spks, local.zuvo.test-spkp. Recovery remains "
            "pending; no processes stopped");
}

// An error from the namespaces says nothing about whether a service is there, so the check must
// neither pass nor wait and try again. The code each call returned, such as 5, 17 or 4, is carried
// into the message.
TEST(InstallerReadinessTest, FailuresOfTheNamespacesEndTheCheckAtOnce) {
  struct Case {
    std::string what;
    int levels;
    // Runs on a fresh fake before the check, so one case's failures do not leak into the next.
    std::function<void(FakeBootstrapNamespaces&)> arrange;
    std::string failure;
  };
  // 33 levels mean 32 parents above the task's namespace, one more than the check will follow. The
  // null parent port is reported with code 0, since that call gave no error code of its own.
  const std::vector<Case> cases = {
      {"lookup code 5", 2, [](auto& n) { n.fail_lookups(1, 5); },
       "Installer registration lookup failed: 5; not proof of inactivity"},
      {"failing parent call", 3, [](auto& n) { n.fail_parent(1, 17); }, "Cannot inspect installer system namespace: 17"},
      {"null parent port", 2, [](auto& n) { n.give_null_parent(0); }, "Cannot inspect installer system namespace: 0"},
      {"32 parent namespaces", 33, [](auto&) {}, "Installer bootstrap hierarchy exceeded bound; inactivity unproved"},
      {"null service port", 2,
       [](auto& n) {
         // A service port is handed out when a lookup finds a name, so one has to be registered
         // for the null port to turn up.
         n.register_name(1, "local.zuvo.test-spks");
         n.give_null_service_ports();
       },
       "Installer lookup returned a null service port"},
      {"failing release", 2,
       [](auto& n) {
         // Likewise, there is a service right to release once a lookup has succeeded, and without
         // this name the failing release would not be reached.
         n.register_name(0, "local.zuvo.test-spkp");
         n.fail_service_release(4);
       },
       "Cannot release installer service right: 4"},
  };
  for (const auto& c : cases) {
    FakeBootstrapNamespaces namespaces(c.levels);
    c.arrange(namespaces);
    const auto checked = check(namespaces);
    EXPECT_EQ(failure_of(checked), c.failure) << c.what;
    EXPECT_EQ(namespaces.sleeps(), 0) << c.what;
    EXPECT_EQ(checked.out, "") << c.what;
    // In that case the release itself is what fails, so the count of held ports is not expected to
    // reach zero.
    if (c.what != "failing release") {
      EXPECT_EQ(namespaces.ports_held(), 0u) << c.what;
    }
  }
}

TEST(InstallerReadinessTest, ThirtyOneParentNamespacesAreWithinTheBound) {
  FakeBootstrapNamespaces namespaces(32);
  // Level 31 is the root of 32 levels, so the walk has to reach the very end to see this name. It
  // is found in the pass at 0 ms and is gone after the first pause, when 25 ms have passed.
  namespaces.register_name(31, "local.zuvo.test-spks", 10ms);
  const auto checked = check(namespaces);
  ASSERT_TRUE(checked.status.ok()) << failure_of(checked);
  EXPECT_EQ(namespaces.ports_held(), 0u);
}

// Checks the file-backed namespaces first by direct lookups and then through the whole check, so
// that they can stand in where the fake cannot. The folder name contains spaces to show that such
// paths work.
TEST(InstallerReadinessTest, FileBackedStandInAnswersLikeTheFake) {
  testing::TempWorkspace workspace;
  const auto home = workspace.path("home with spaces");
  standins::register_bootstrap_name(home, 0, "local.zuvo.test-spki");
  standins::register_bootstrap_name(home, 1, "other.app-spks");
  standins::FileBootstrapNamespaces namespaces(home / standins::kBootstrapStandinFolder);

  // Starts at 0 so that the non-zero value checked below must have come from the lookup.
  BootstrapNamespaces::Port service = 0;
  const auto task = namespaces.task_namespace().value();
  EXPECT_EQ(namespaces.look_up(task, "local.zuvo.test-spki", service), BootstrapNamespaces::kSuccess);
  EXPECT_NE(service, 0u);
  // An unregistered name gives its own result code, which lets the check tell "absent" from a
  // lookup that failed.
  EXPECT_EQ(namespaces.look_up(task, "local.zuvo.test-spks", service), BootstrapNamespaces::kUnknownService);

  // Through the check: the absent identifier passes, the registered one stays for the whole wait.
  std::ostringstream out;
  // Lends its clock and nothing else; the registrations come from the files. The full waits of the
  // calls below therefore pass in simulated time.
  FakeBootstrapNamespaces timing;
  ASSERT_TRUE(check_installer_services_absent("absent.app", namespaces, timing.clock(), out).ok());
  EXPECT_EQ(out.str(), "Zuvo updater: installer services absent (0.000s)\n");
  const auto stays = check_installer_services_absent("local.zuvo.test", namespaces, timing.clock(), out);
  ASSERT_FALSE(stays.ok());
  EXPECT_EQ(stays.error().single_line(),
            "Installer services still registered: local.zuvo.test-spki. Recovery remains pending; no processes "
            "stopped");
  // A name registered only in the parent (the root here) is found by the walk.
  const auto in_root = check_installer_services_absent("other.app", namespaces, timing.clock(), out);
  // The name is registered at level 1 alone, so a check that stopped at the task's own namespace
  // would have passed here.
  ASSERT_FALSE(in_root.ok());
  EXPECT_NE(in_root.error().single_line().find("other.app-spks"), std::string::npos);
}

TEST(InstallerReadinessTest, WithoutMachTheSystemNamespacesFailSayingSo) {
#if defined(__APPLE__)
  GTEST_SKIP() << "the real namespaces answer on macOS";
#else
  FakeBootstrapNamespaces timing;
  std::ostringstream out;
  // On systems without Mach the lookup cannot be made at all, so the check has to fail rather than
  // report the services as absent. Nothing may be printed either.
  const auto checked =
      check_installer_services_absent(kIdentifier, *system_bootstrap_namespaces(), timing.clock(), out);
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.error().single_line(), "Mach bootstrap services are not available on this system");
  EXPECT_EQ(out.str(), "");
#endif
}

}  // namespace
}  // namespace zuvo
