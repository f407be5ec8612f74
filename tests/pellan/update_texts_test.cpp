// The pure parts of update checks: the probe's exit statuses, codesign's identity
// line and the daily agent's property list.
#include <gtest/gtest.h>

#include "pellan/bundle_metadata.h"
#include "pellan/daily_update_checks.h"
#include "pellan/update_worker.h"
#include "support/outcome_text.h"

namespace zuvo::pellan {
namespace {

// Folds value and error into one string, so the table needs a single expected column for both.
std::string probe_text(const Result<UpdateCheckResult>& result) {
  return result.ok() ? std::string(update_check_result_name(*result)) : result.error().single_line();
}

TEST(UpdateTextsTest, ProbeStatusTable) {
  const std::string not_current = "; not evidence that Zuvo is current";
  // Three statuses have a meaning: 0, 2 and 4. Any other one tested here is an error whose text
  // says that it doesn't prove the app is current.
  const struct {
    bool exited_normally;
    int status;
    std::string expected;
  } cases[] = {
      {true, 0, "Available"},
      {true, 4, "Current"},
      {true, 2, "MajorUpgrade"},
      {true, 3, "Sparkle check failed (exit Some(3))" + not_current},
      {true, 1, "Sparkle check failed (exit Some(1))" + not_current},
      {true, 255, "Sparkle check failed (exit Some(255))" + not_current},
      // A signal's number is not an exit status, even when it reads 0 or 4.
      {false, 4, "Sparkle check failed (exit None)" + not_current},
      {false, 9, "Sparkle check failed (exit None)" + not_current},
  };
  for (const auto& c : cases) {
    // The flag is looked at before the number. With {false, 4} the 4 is a signal, so the result is
    // "exit None" and not "Current".
    EXPECT_EQ(probe_text(interpret_probe_status(c.exited_normally, c.status)), c.expected)
        << c.exited_normally << " " << c.status;
  }
}

TEST(UpdateTextsTest, IdentityLineTable) {
  const struct {
    std::string name;
    std::string stderr_bytes;
    // Holds either the identity line or the error text, since both outcomes are compared as
    // strings.
    std::string expected;
  } cases[] = {
      {"the first CDHash line, its carriage return dropped",
       "Executable=/A.app/Contents/MacOS/pellan\r\nCDHash=abc\r\nCDHash=def\r\n", "CDHash=abc"},
      {"a last line without a line feed", "Identifier=x\nCDHash=abc", "CDHash=abc"},
      {"a candidate hash is not the identity", "CandidateCDHash sha256=ff\nCDHash=abc\n", "CDHash=abc"},
      {"invalid bytes replaced", "Info=\xff\nCDHash=a\xfe" "b\n", "CDHash=a\xEF\xBF\xBD" "b"},
      {"none", "Identifier=x\n CDHash=abc\n", "Missing sealed app code-directory hash"},
      {"nothing at all", "", "Missing sealed app code-directory hash"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The key must start its line, which rules out both " CDHash=abc" and "CandidateCDHash". Bytes
    // that aren't UTF-8 become U+FFFD, so 0xfe turns into EF BF BD.
    const auto line = app_identity_line(c.stderr_bytes);
    EXPECT_EQ(line.ok() ? *line : line.error().single_line(), c.expected);
  }
  // Whole lines are compared. An identity that could not be read never counts as the same app, so
  // a failed read can't vouch for an unchanged bundle.
  EXPECT_TRUE(same_app_identity(std::string("CDHash=abc"), "CDHash=abc"));
  EXPECT_FALSE(same_app_identity(std::string("CDHash=abd"), "CDHash=abc"));
  EXPECT_FALSE(same_app_identity(Error("Cannot read app signature identity"), "CDHash=abc"));
}

TEST(UpdateTextsTest, XmlEscapeReplacesTheAmpersandFirst) {
  // With "<" replaced first, its "&lt;" would turn into "&amp;lt;" in the ampersand step. Text
  // that is already escaped is escaped again: "&amp;" gives "&amp;amp;", which reads back as the
  // original.
  EXPECT_EQ(xml_escape(R"(R&D <"Zuvo's"> &amp;)"), "R&amp;D &lt;&quot;Zuvo&apos;s&quot;&gt; &amp;amp;");
  EXPECT_EQ(xml_escape("/Applications/Zuvo Local Test.app"), "/Applications/Zuvo Local Test.app");
}

TEST(UpdateTextsTest, DailyAgentPropertyListIsOneLine) {
  // Both paths hold characters that XML reserves, so unescaped text would give a broken document.
  // The interval is in seconds: 24 × 3600 = 86400, one day.
  EXPECT_EQ(daily_agent_property_list("local.zuvo.updates.abc", "/U/a&b/scheduled-update-worker", "/Apps/Z <1>.app"),
            R"(<?xml version="1.0"?><plist version="1.0"><dict><key>Label</key><string>local.zuvo.updates.abc</string>)"
            R"(<key>ProgramArguments</key><array><string>/U/a&amp;b/scheduled-update-worker</string>)"
            R"(<string>--update-worker</string><string>/Apps/Z &lt;1&gt;.app</string><string>scheduled</string>)"
            R"(</array><key>RunAtLoad</key><true/><key>StartInterval</key><integer>86400</integer>)"
            R"(<key>ProcessType</key><string>Background</string></dict></plist>)");
}

}  // namespace
}  // namespace zuvo::pellan
