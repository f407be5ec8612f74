// The connection flow over a fake HOME: which clients are there, every check
// before the first write, the default workspace with its sound effect, and a
// second run that changes nothing.
#include "pellan/client_registration.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

#include "base/text.h"
#include "pellan/keyboard_effect.h"
#include "platform/child_process.h"
#include "support/file_size_limit.h"
#include "support/fixed_environment.h"
#include "support/media_fixtures.h"
#include "support/outcome_text.h"
#include "support/temp_workspace.h"

namespace zuvo::pellan {
namespace {

namespace fs = std::filesystem;
using testing::status_text;
using testing::write_file;


// The workspace path follows directly after this text.
constexpr std::string_view kConnected =
    "Connected zuvo-local-test. Open/restart your selected clients and start a new conversation. Videos: ";

// A HOME of its own, with Claude Desktop in HOME/Applications and Codex's folder named by CODEX_HOME.
class FakeHome {
 public:
  // Both clients count as present from the start, and neither has a configuration file. A test
  // that needs a missing client or an existing file arranges that itself.
  FakeHome() {
    fs::create_directories(home() / "Applications/Claude.app");
    fs::create_directories(codex());
  }

  fs::path home() const { return root_.path("home"); }
  fs::path codex() const { return root_.path("codex-home"); }
  fs::path workspace() const { return home() / "Movies/Zuvo Local Test"; }
  // Only the path matters: nothing is created there, and the flow still succeeds, so it does not
  // require the launcher to exist. The path is merely written into the clients' configurations.
  fs::path launcher() const { return root_.path("Apps/Zuvo Local Test.app/Contents/MacOS/pellan"); }
  fs::path effect() const { return workspace() / "assets/effects" / kKeyboardEffectName; }
  // The environment is handed in and not taken from the process, so a CODEX_HOME set on the
  // developer's machine does not steer the test to a real configuration.
  ClientLocations locations() const {
    return client_locations(home(), testing::fixed_environment({{"CODEX_HOME", codex().native()}}));
  }

  // Runs the flow, keeping what it told on standard error.
  Status connect(ClientChoice choice, std::optional<fs::path> launcher = std::nullopt,
                 std::optional<fs::path> workspace = std::nullopt) {
    ::testing::internal::CaptureStderr();
    Status outcome = connect_clients_at(locations(), choice, launcher.value_or(this->launcher()),
                                        workspace.value_or(this->workspace()));
    // The capture is closed before returning, whatever the outcome, because GoogleTest allows one
    // stderr capture at a time and a second run would abort. The text of an earlier run is
    // overwritten.
    told = ::testing::internal::GetCapturedStderr();
    return outcome;
  }

  // Every file under the fake root with its bytes, to see that nothing changed.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root_.root())) {
      // Folders are left out, so an empty folder created by mistake does not show in a comparison;
      // tests that care check for it separately. A link to a regular file counts, with the bytes
      // of its target.
      if (entry.is_regular_file()) out[entry.path().native()] = testing::read_file(entry.path());
    }
    return out;
  }

  // Holds the output of the latest connect call only.
  std::string told;

 private:
  testing::TempWorkspace root_;
};


// With p=0 the CSV line has no section name, so the output is the format name, a comma and the
// duration in seconds.
std::string probe_format(const fs::path& file) {
  platform::ChildCommand command;
  command.program = platform::find_program("ffprobe").value();
  command.args = {"-v", "error", "-show_entries", "format=format_name,duration", "-of", "csv=p=0", file.native()};
  return testing::run_blocking(std::move(command)).stdout_bytes;
}

TEST(ClientConnectionTest, BothClientsThenASecondRunThatWritesNothing) {
  FakeHome f;
  const fs::path codex_config = f.codex() / "config.toml";
  // The comment and the odd setting must survive word for word, which they would not if the TOML
  // were parsed and printed again.
  const std::string codex_before = "# my settings\nmodel = \"o3\"\n";
  write_file(codex_config, codex_before);

  ASSERT_EQ(status_text(f.connect(ClientChoice::both)), "ok");
  const auto lines = split_lines(f.told);
  // Claude had no file and so gets no backup line, whereas Codex had one and its backup is told
  // before it is reported ready. That gives two ready lines, one backup and the closing line.
  ASSERT_EQ(lines.size(), 4u) << f.told;
  EXPECT_EQ(lines[0], "Claude Desktop registration ready");
  // The comparison stops before the end of the name because the suffix of a backup differs from
  // run to run.
  EXPECT_TRUE(lines[1].starts_with("Configuration backup: " + f.codex().native() + "/config-before-zuvo-"));
  EXPECT_EQ(lines[2], "Codex registration ready");
  EXPECT_EQ(lines[3], std::string(kConnected) + f.workspace().native());

  const std::string claude = testing::read_file(f.home() / "Library/Application Support/Claude/claude_desktop_config.json");
  EXPECT_NE(claude.find("\"command\": \"" + f.launcher().native() + "\""), std::string::npos) << claude;
  EXPECT_TRUE(testing::read_file(codex_config).starts_with(codex_before + "[mcp_servers.zuvo-local-test]\n"));
  EXPECT_EQ(testing::read_file(f.effect()), keyboard_effect_bytes());

  // Everything is in place: no write, no backup, the same lines less the backup.
  const auto before = f.files();
  ASSERT_EQ(status_text(f.connect(ClientChoice::both)), "ok");
  EXPECT_EQ(f.told, "Claude Desktop registration ready\nCodex registration ready\n" + std::string(kConnected) +
                        f.workspace().native() + "\n");
  // The map is keyed by path, so a new backup appears as a further key even if the configurations
  // themselves kept their bytes.
  EXPECT_EQ(f.files(), before);
}

// With both clients chosen, a fault in either one must stop the flow before the other is written.
// Claude comes first in the output, so checking and writing client by client would already have
// registered it when the broken Codex file was found.
TEST(ClientConnectionTest, AFailedCheckTouchesNothing) {
  const struct {
    std::string name;
    ClientChoice choice;
    // Runs on a fresh home before the snapshot, so what it changes belongs to the expected state.
    std::function<void(const FakeHome&)> arrange;
    // Compared as a prefix, because some messages go on with a path inside the temporary folder.
    // In the broken TOML case "model = " fills columns 1 to 8, so the line end is reported at
    // column 9.
    std::string message;
  } cases[] = {
      {"a broken Codex file with both clients", ClientChoice::both,
       [](const FakeHome& f) { write_file(f.codex() / "config.toml", "model = \n"); },
       "Invalid Codex TOML; left untouched: Error while parsing key-value pair: expected value, saw '\\n' at line "
       "1 column 9"},
      {"Codex's file not UTF-8", ClientChoice::codex,
       [](const FakeHome& f) { write_file(f.codex() / "config.toml", "a = \"\xff\"\n"); },
       "Codex configuration is not valid UTF-8: "},
      {"no Claude.app", ClientChoice::claude_desktop,
       [](const FakeHome& f) { fs::remove(f.home() / "Applications/Claude.app"); },
       "Claude Desktop is not installed in Applications; install it first"},
      {"Claude.app a file", ClientChoice::both,
       [](const FakeHome& f) {
         // A file with the right name is not an installed app. The folder goes first, since the
         // name cannot be both.
         fs::remove(f.home() / "Applications/Claude.app");
         write_file(f.home() / "Applications/Claude.app", "");
       },
       "Claude Desktop is not installed in Applications; install it first"},
      {"no Codex folder and no Codex.app", ClientChoice::codex, [](const FakeHome& f) { fs::remove(f.codex()); },
       "Open Codex once before connecting it to Zuvo"},
      {"an empty Claude file with both clients", ClientChoice::both,
       [](const FakeHome& f) {
         write_file(f.home() / "Library/Application Support/Claude/claude_desktop_config.json",
                                          "");
       },
       "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 "
       "column 1"},
      {"a linked Claude file", ClientChoice::claude_desktop,
       [](const FakeHome& f) {
         // The target is a valid, empty configuration, so the link alone is the reason for the
         // refusal.
         const auto real = write_file(f.home() / "elsewhere.json", "{}");
         // create_symlink makes no parent folders, so Claude's folder has to be there first.
         fs::create_directories(f.home() / "Library/Application Support/Claude");
         fs::create_symlink(real, f.home() / "Library/Application Support/Claude/claude_desktop_config.json");
       },
       "Configuration is a symlink; choose its owner explicitly before setup: "},
      {"a linked Codex file", ClientChoice::codex,
       [](const FakeHome& f) {
         const auto real = write_file(f.home() / "elsewhere.toml", "");
         fs::create_symlink(real, f.codex() / "config.toml");
       },
       "Configuration is a symlink; choose its owner explicitly before setup: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHome f;
    c.arrange(f);
    const auto before = f.files();
    const Status outcome = f.connect(c.choice);
    ASSERT_FALSE(outcome.ok());
    EXPECT_TRUE(outcome.error().single_line().starts_with(c.message)) << outcome.error().single_line();
    // Checked apart from the snapshot, which lists files only and would not reveal an empty
    // workspace folder.
    EXPECT_FALSE(fs::exists(f.workspace()));
    EXPECT_EQ(f.files(), before);
    // No client may be called ready, and no backup announced, when the checks fail.
    EXPECT_EQ(f.told, "");
  }
}

TEST(ClientConnectionTest, WhereEachClientIsFound) {
  // CODEX_HOME pointing at an existing folder is enough, with no Codex.app anywhere.
  FakeHome f;
  ASSERT_EQ(status_text(f.connect(ClientChoice::codex)), "ok");
  EXPECT_TRUE(fs::exists(f.codex() / "config.toml"));

  // Without CODEX_HOME the folder is HOME/.codex; HOME/Applications/Codex.app alone counts too.
  FakeHome g;
  // The folder that the constructor made under codex-home still exists, but no CODEX_HOME names it
  // here. Only the app can therefore make Codex count as present, and its .codex folder has to be
  // created by the flow.
  fs::create_directories(g.home() / "Applications/Codex.app");
  const auto locations = client_locations(g.home(), testing::fixed_environment({}));
  EXPECT_EQ(locations.codex_config, g.home() / ".codex/config.toml");
  // An empty value counts as unset. Taken literally it would give the relative path "config.toml",
  // which depends on the working folder.
  EXPECT_EQ(client_locations(g.home(), testing::fixed_environment({{"CODEX_HOME", ""}})).codex_config,
            locations.codex_config);
  ::testing::internal::CaptureStderr();
  // Called directly because FakeHome::connect would put CODEX_HOME back into the locations.
  const Status outcome = connect_clients_at(locations, ClientChoice::codex, g.launcher(), g.workspace());
  (void)::testing::internal::GetCapturedStderr();
  ASSERT_EQ(status_text(outcome), "ok");
  EXPECT_TRUE(fs::exists(g.home() / ".codex/config.toml"));
  // Claude Desktop is installed in this home too, yet it was not chosen and so must not be
  // touched.
  EXPECT_FALSE(fs::exists(g.home() / "Library"));
}

TEST(ClientConnectionTest, PathsThatAreNotUtf8AreRefusedForEitherClient) {
  // The bytes 0xFF and 0xFE never occur in UTF-8. JSON and TOML files are Unicode text, so such a
  // path could not be stored in them unchanged.
  const fs::path bad = "/tmp/zuvo-\xff\xfe";
  for (const auto choice : {ClientChoice::claude_desktop, ClientChoice::codex, ClientChoice::both}) {
    SCOPED_TRACE(std::string(client_choice_label(choice)));
    FakeHome f;
    EXPECT_EQ(status_text(f.connect(choice, bad)), "launcher path must be UTF-8");
    // The launcher is left at its valid default, so the workspace alone causes the refusal.
    EXPECT_EQ(status_text(f.connect(choice, std::nullopt, bad)), "workspace path must be UTF-8");
    EXPECT_FALSE(fs::exists(f.workspace()));
    // This path lies outside the fake root, so it needs a check of its own to show that no
    // workspace was created from it.
    EXPECT_FALSE(fs::exists(bad));
    EXPECT_FALSE(fs::exists(f.codex() / "config.toml"));
    EXPECT_FALSE(fs::exists(f.home() / "Library"));
  }
}

TEST(ClientConnectionTest, TheEffectIsPlacedOnceAndAnotherFileIsKept) {
  FakeHome f;
  const std::string effect(keyboard_effect_bytes());
  // A real MP3 of a few seconds that starts with its ID3 tag.
  ASSERT_TRUE(install_keyboard_effect(f.workspace()).ok());
  EXPECT_TRUE(effect.starts_with("ID3"));
  const std::string probed = probe_format(f.effect());
  ASSERT_TRUE(probed.starts_with("mp3,")) << probed;
  // The first four characters are "mp3,", so "mp3,4.2" would give 4.2 here. stod stops at the line
  // end that follows the number.
  EXPECT_GT(std::stod(probed.substr(4)), 3.0);

  // Identical: left alone. Different, shorter or longer: refused and kept.
  EXPECT_TRUE(install_keyboard_effect(f.workspace()).ok());
  // The comparison has to cover length as well as content. One byte less would pass a check that
  // compares only the bytes present in the file, and one byte more would pass a check that stops
  // at the end of the effect.
  for (const std::string& other : {effect.substr(0, effect.size() - 1), effect + "x", std::string("ID3")}) {
    write_file(f.effect(), other);
    EXPECT_EQ(status_text(f.connect(ClientChoice::claude_desktop)),
              "Existing keyboard effect differs; left untouched: " + f.effect().native());
    EXPECT_EQ(testing::read_file(f.effect()), other);
    // The effect is settled before the client's configuration is written, so a refusal here leaves
    // the client unregistered.
    EXPECT_FALSE(fs::exists(f.home() / "Library"));
  }
}

TEST(ClientConnectionTest, AnEffectWriteThatFailsPartWayLeavesNoFile) {
  FakeHome f;
  fs::create_directories(f.workspace() / "assets/effects");
  Status outcome;
  {
    // The limit is smaller than the effect, so the write starts and then fails. It lasts for this
    // block only, since the second installation below has to write the whole file.
    const testing::FileSizeLimit limit(4096);
    outcome = install_keyboard_effect(f.workspace());
  }
  ASSERT_FALSE(outcome.ok());
  EXPECT_NE(outcome.error().single_line().find("File too large"), std::string::npos) << status_text(outcome);
  // A partial file left here would be taken for somebody else's differing effect, and each later
  // setup would refuse to replace it.
  EXPECT_FALSE(fs::exists(f.effect()));
  // So the next setup is not stuck on a truncated file.
  EXPECT_EQ(status_text(install_keyboard_effect(f.workspace())), "ok");
  EXPECT_EQ(testing::read_file(f.effect()), keyboard_effect_bytes());
}

}  // namespace
}  // namespace zuvo::pellan
