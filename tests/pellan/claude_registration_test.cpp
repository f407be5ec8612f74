// Registration in Claude Desktop's JSON file, read strictly and rewritten
// sorted, with a backup of the file it replaces.
#include "pellan/claude_registration.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/registration_paths.h"
#include "support/temp_workspace.h"

namespace zuvo::pellan {
namespace {

namespace fs = std::filesystem;

using testing::kLauncher;
using testing::kWorkspace;
// The prefix is expected from connect_claude alone. check_claude_registration reports the same
// parse error bare, so a case flagged malformed is compared with two different texts.
constexpr std::string_view kUntouched = "Invalid Claude configuration; left untouched: ";

// The entry at two-space indentation under `mcpServers`, its keys in byte order.
const std::string kEntry = "    \"zuvo-local-test\": {\n      \"args\": [\n        \"--mcp\",\n        \"" +
                           std::string(kWorkspace) + "\"\n      ],\n      \"command\": \"" + std::string(kLauncher) +
                           "\"\n    }";

// The throwing form of directory_iterator is used, so a missing folder ends the test with an
// exception; callers look only after a configuration was written there. Iteration order is
// unspecified, and that is why callers settle the count before they take backups[0].
std::vector<fs::path> backups_in(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().native().starts_with("config-before-zuvo-")) out.push_back(entry.path());
  }
  return out;
}

// For each case the dry run goes first and the registration second, on the same home. Had the dry
// run already written the entry, the registration would find it identical and make no backup, and
// the backup count for a case with input and written text would fail.
TEST(ClaudeRegistrationTest, Table) {
  // This holds the same command and arguments as kEntry but on one line and beside an unrelated
  // key. Entries are therefore compared by content: a comparison of text would rewrite this file
  // into the sorted layout and leave a needless backup.
  const std::string same_entry_compact = R"({"mcpServers":{"zuvo-local-test":{"args":["--mcp",")" +
                                         std::string(kWorkspace) + R"("],"command":")" + std::string(kLauncher) +
                                         R"("}},"x":1.5})";
  const struct {
    std::string name;
    // None means that no file is created, while an empty string creates a file of zero bytes. The
    // two end differently: the first is registered from scratch, the second is refused as a syntax
    // error.
    std::optional<std::string> input;
    // The whole file afterwards; none means the file is as it was.
    std::optional<std::string> written;
    // The dry run's message; the registration step's is the same, or under kUntouched for `malformed`.
    std::string message;
    // Set for input that fails while it is parsed, which covers the empty file and the repeated
    // key. A root array or a null mcpServers parses well and is refused by a later check on its
    // shape, whose message carries no prefix.
    bool malformed = false;
  } cases[] = {
      {"no file", std::nullopt, "{\n  \"mcpServers\": {\n" + kEntry + "\n  }\n}\n", ""},
      {"other servers and settings stay, sorted",
       R"({"zeta": true, "mcpServers": {"other": {"command": "x", "args": []}}, "alpha": {"b": 2, "a": [1, null]}})",
       "{\n  \"alpha\": {\n    \"a\": [\n      1,\n      null\n    ],\n    \"b\": 2\n  },\n  \"mcpServers\": {\n"
       "    \"other\": {\n      \"args\": [],\n      \"command\": \"x\"\n    },\n" +
           kEntry + "\n  },\n  \"zeta\": true\n}\n",
       ""},
      {"the identical entry laid out otherwise", same_entry_compact, std::nullopt, ""},
      {"an empty file", "", std::nullopt, "syntax error while parsing value - unexpected end of input; expected '[', "
                                          "'{', or a literal at line 1 column 1", true},
      {"a repeated key", R"({"mcpServers": {}, "mcpServers": {"a": {}}})", std::nullopt, "duplicate field `mcpServers`",
       true},
      {"a root array", "[]", std::nullopt, "Claude config must be a JSON object"},
      {"mcpServers as a list", R"({"mcpServers": []})", std::nullopt, "mcpServers must be an object"},
      {"mcpServers null", R"({"mcpServers": null})", std::nullopt, "mcpServers must be an object"},
      {"a differing entry",
       R"({"mcpServers": {"zuvo-local-test": {"command": ")" + std::string(kLauncher) + R"(", "args": ["--mcp", "/elsewhere"]}}})",
       std::nullopt, "zuvo-local-test already exists with different settings; no changes made"},
      {"an entry with a further setting",
       R"({"mcpServers": {"zuvo-local-test": {"args": ["--mcp", ")" + std::string(kWorkspace) + R"("], "command": ")" +
           std::string(kLauncher) + R"(", "env": {}}}})",
       std::nullopt, "zuvo-local-test already exists with different settings; no changes made"},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempWorkspace home;
    // The path comes from the code under test, while the input below is written to a path spelled
    // out by hand. If the two ever disagreed, the cases with input would behave as if no file
    // existed and fail.
    const fs::path config = claude_config_path(home.root());
    if (c.input) home.write("Library/Application Support/Claude/claude_desktop_config.json", *c.input);

    const Status dry_run = check_claude_registration(config, kLauncher, kWorkspace);
    EXPECT_EQ(dry_run.ok() ? "" : dry_run.error().single_line(), c.message);
    ::testing::internal::CaptureStderr();
    const Status registered = connect_claude(config, kLauncher, kWorkspace);
    const std::string told = ::testing::internal::GetCapturedStderr();
    // Both steps have to give the same reason, so a user who sees the dry run fail reads the same
    // words as from the real step.
    const std::string expected_message = c.malformed ? std::string(kUntouched) + c.message : c.message;
    EXPECT_EQ(registered.ok() ? "" : registered.error().single_line(), expected_message);

    if (!c.written) {
      // Comparing optionals covers content and existence at once: a file that vanished, or one
      // created where there was none, differs from the input just as changed bytes do.
      EXPECT_EQ(fs::exists(config) ? std::optional(testing::read_file(config)) : std::nullopt, c.input);
      // Without an input the folder may not exist, and backups_in would throw on it.
      if (c.input) {
        EXPECT_TRUE(backups_in(config.parent_path()).empty());
      }
      EXPECT_EQ(told, "");
      continue;
    }
    EXPECT_EQ(testing::read_file(config), *c.written);
    const auto backups = backups_in(config.parent_path());
    // An assertion rather than an expectation, since backups[0] is read next. A backup is due only
    // when there was a file to replace.
    ASSERT_EQ(backups.size(), c.input ? 1u : 0u);
    if (c.input) {
      EXPECT_EQ(testing::read_file(backups[0]), *c.input);
      EXPECT_EQ(told, "Configuration backup: " + backups[0].native() + "\n");
    } else {
      EXPECT_EQ(told, "");
    }
    // Written once, the entry is found again and nothing more is written.
    EXPECT_TRUE(connect_claude(config, kLauncher, kWorkspace).ok());
    EXPECT_EQ(testing::read_file(config), *c.written);
    // The count is compared with the earlier one, so a rewrite with identical bytes would still
    // show up through its additional backup.
    EXPECT_EQ(backups_in(config.parent_path()).size(), backups.size());
  }
}

}  // namespace
}  // namespace zuvo::pellan
