// The Codex text edit: toml++ reads the document, our splice inserts the entry,
// and every byte around the insertion stays as it was.
#include "pellan/codex_registration.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/registration_paths.h"

namespace zuvo::pellan {
namespace {

using testing::kLauncher;
using testing::kWorkspace;
// One message covers a different command, different arguments, a missing command and an entry that
// was switched off. In each of these the user's own choice is kept.
constexpr std::string_view kDifferent = "Codex zuvo-local-test already has different/disabled settings; left untouched";
constexpr std::string_view kNotTable = "mcp_servers must be a TOML table";

// The entry as appended in a document with line endings `eol`.
std::string table_lines(std::string_view eol) {
  // The last line has no line end. The step that writes the file adds it, as
  // write_config_with_backup does for text that lacks one.
  return "[mcp_servers.zuvo-local-test]" + std::string(eol) + "command = \"" + std::string(kLauncher) + "\"" +
         std::string(eol) + "args = [\"--mcp\", \"" + std::string(kWorkspace) + "\"]";
}
const std::string kTable = table_lines("\n");
// An inline table is closed once written, and TOML forbids extending it with a later
// [mcp_servers...] header. In such documents the entry therefore has to go inside the braces, in
// this form.
const std::string kInlineEntry = "zuvo-local-test = { command = \"" + std::string(kLauncher) +
                                 "\", args = [\"--mcp\", \"" + std::string(kWorkspace) + "\"] }";
// The header is left out so that a case can put its own in front and add further settings behind.
const std::string kSameEntry = "command = \"" + std::string(kLauncher) + "\"\nargs = [\"--mcp\", \"" +
                               std::string(kWorkspace) + "\"]\n";

// The two fields encode three results: a text means the document was edited, a message means it
// was refused, and neither means that it must come back byte for byte.
struct Outcome {
  std::optional<std::string> text;
  std::string message;
};
Outcome gives(std::string text) { return {std::move(text), ""}; }
Outcome fails(std::string_view message) { return {std::nullopt, std::string(message)}; }
// The input comes back as it was.
Outcome unchanged() { return {std::nullopt, ""}; }

TEST(CodexRegistrationTest, Table) {
  // A missing final line end is supplied before the header: "a = 1\r\nb = 2" first gains "\r\n"
  // and then the entry with CRLF endings. Without it the header would run on in the line "b = 2".
  // An empty document needs no such separator, so the entry starts at its first byte.
  const struct {
    std::string name;
    // The non-ASCII cases guard the place of the insertion, which must be a byte offset. Before
    // the last brace, "é", "ü" and "→" take seven bytes but are three characters, so a column
    // counted in characters would land four bytes early and split the text. A byte order mark
    // shifts the first line by three bytes in the same way.
    std::string input;
    // The comparison with an existing entry looks at text arguments only. ["--mcp", 7, workspace,
    // { a = 1 }] therefore equals the wanted pair, while an added "--verbose" does not. Likewise
    // only the boolean false switches an entry off: enabled = "no" is a string and leaves the
    // entry matching.
    Outcome expected;
    std::string launcher = std::string(kLauncher);
    std::string workspace = std::string(kWorkspace);
  } cases[] = {
      {"an empty document gets no leading blank line", "", gives(kTable)},
      {"no mcp_servers", "model = \"o3\"\n", gives("model = \"o3\"\n" + kTable)},
      {"no final line end", "model = \"o3\"", gives("model = \"o3\"\n" + kTable)},
      {"a standard table", "[mcp_servers]\n", gives("[mcp_servers]\n" + kTable)},
      {"only sub-tables", "[mcp_servers.other]\ncommand = \"x\"\n",
       gives("[mcp_servers.other]\ncommand = \"x\"\n" + kTable)},
      {"dotted keys", "mcp_servers.other.command = \"x\"\n",
       gives("mcp_servers.other.command = \"x\"\n" + kTable)},
      {"comments and CRLF around the edit",
       "# top\r\nmodel = \"o3\" # why\r\n\r\n[mcp_servers.other] # theirs\r\ncommand = \"x\"\r\n# last\r\n",
       gives("# top\r\nmodel = \"o3\" # why\r\n\r\n[mcp_servers.other] # theirs\r\ncommand = \"x\"\r\n# last\r\n" +
             table_lines("\r\n"))},
      {"CRLF without a final line end", "a = 1\r\nb = 2", gives("a = 1\r\nb = 2\r\n" + table_lines("\r\n"))},
      {"an empty inline table", "mcp_servers = {}\n", gives("mcp_servers = { " + kInlineEntry + " }\n")},
      {"an empty inline table with a blank", "mcp_servers = { }", gives("mcp_servers = { " + kInlineEntry + " }")},
      {"an inline table with an entry",
       "a = 1\nmcp_servers = { other = { command = \"x\" } } # keep\nb = 2\n",
       gives("a = 1\nmcp_servers = { other = { command = \"x\" }, " + kInlineEntry + " } # keep\nb = 2\n")},
      {"non-ASCII text before and inside an inline table",
       "# Küche 東京 ✓\nname = \"Ünïcødé 🎬\"\nmcp_servers = { \"é\" = { command = \"ü→\" } }\r\n",
       gives("# Küche 東京 ✓\nname = \"Ünïcødé 🎬\"\nmcp_servers = { \"é\" = { command = \"ü→\" }, " +
             kInlineEntry + " }\r\n")},
      {"a byte order mark before an inline table", "\xEF\xBB\xBFmcp_servers = {a=1}",
       gives("\xEF\xBB\xBFmcp_servers = {a=1, " + kInlineEntry + "}")},
      {"quotes, backslashes, a tab and DEL in the paths", "",
       gives("[mcp_servers.zuvo-local-test]\ncommand = \"/A \\\"q\\\" \\\\b\\u0009c/pellan\"\n"
             "args = [\"--mcp\", \"/w\\\\\\\"\\u007F\\u0001\"]"),
       "/A \"q\" \\b\tc/pellan", "/w\\\"\x7F\x01"},

      {"an array of tables", "[[mcp_servers]]\ncommand = \"x\"\n", fails(kNotTable)},
      {"a number", "mcp_servers = 3\n", fails(kNotTable)},
      {"an entry that is a string", "[mcp_servers]\nzuvo-local-test = \"x\"\n",
       fails("existing Zuvo entry must be a table")},
      {"an entry switched off", "[mcp_servers.zuvo-local-test]\n" + kSameEntry + "enabled = false\n",
       fails(kDifferent)},
      {"another command", "[mcp_servers.zuvo-local-test]\ncommand = \"/other/pellan\"\nargs = [\"--mcp\", \"" +
                               std::string(kWorkspace) + "\"]\n",
       fails(kDifferent)},
      {"a further text argument",
       "mcp_servers = { zuvo-local-test = { command = \"" + std::string(kLauncher) + "\", args = [\"--mcp\", \"" +
           std::string(kWorkspace) + "\", \"--verbose\"] } }\n",
       fails(kDifferent)},
      {"the arguments as one text", "[mcp_servers.zuvo-local-test]\ncommand = \"" + std::string(kLauncher) +
                                        "\"\nargs = \"--mcp\"\n",
       fails(kDifferent)},
      {"an entry without settings", "[mcp_servers.zuvo-local-test.env]\nA = \"1\"\n", fails(kDifferent)},

      {"the identical entry", "[mcp_servers.zuvo-local-test]\n" + kSameEntry, unchanged()},
      {"the identical entry enabled", "[mcp_servers.zuvo-local-test]\n" + kSameEntry + "enabled = true\n",
       unchanged()},
      {"an enabled that is not a boolean", "[mcp_servers.zuvo-local-test]\n" + kSameEntry + "enabled = \"no\"\n",
       unchanged()},
      {"the identical inline entry", "# mine\nmcp_servers = { " + kInlineEntry + " }\n", unchanged()},
      {"a further argument that is not text",
       "[mcp_servers.zuvo-local-test]\ncommand = \"" + std::string(kLauncher) + "\"\nargs = [\"--mcp\", 7, \"" +
           std::string(kWorkspace) + "\", { a = 1 }]\n",
       unchanged()},

      {"an invalid document", "model = \n",
       fails("Invalid Codex TOML; left untouched: Error while parsing key-value pair: expected value, saw '\\n' "
             "at line 1 column 9")},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = write_codex_registration(c.input, c.launcher, c.workspace);
    // A message marks a refusal. There is no text to compare then, so the second pass is skipped.
    if (!c.expected.message.empty()) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().single_line(), c.expected.message);
      continue;
    }
    ASSERT_TRUE(result.ok()) << result.error().single_line();
    // Where neither a text nor a message is set, the input itself is the expected result.
    const std::string expected = c.expected.text.value_or(c.input);
    EXPECT_EQ(*result, expected);
    // What was written reads back as the same entry, so it is left alone next time.
    const auto again = write_codex_registration(*result, c.launcher, c.workspace);
    ASSERT_TRUE(again.ok()) << again.error().single_line();
    // A second pass parses the edited text afresh, so it fails if the splice broke the TOML, and
    // differs if the entry was not recognised and was inserted again.
    EXPECT_EQ(*again, *result);
  }
}

}  // namespace
}  // namespace zuvo::pellan
