/*
 * Checks how an update configuration is read from an app bundle, validated, and compared with an
 * earlier reading. Most tests build a valid configuration, change one part of it, write it into a
 * fake bundle in a temporary workspace and compare the outcome, "ok" or a one-line error, with the
 * exact text expected. Others pass raw text, to pin down error positions and encoding, or already
 * parsed values, which have no positions. Within a test each reading overwrites the same bundle
 * file, so only the values returned earlier survive.
 */
#include "pellan/update_config.h"

#include <gtest/gtest.h>

#include "support/fake_app_bundle.h"
#include "support/temp_workspace.h"

namespace zuvo::pellan {
namespace {

// 43 base64 characters and one "=" make 44, which decode to 44 / 4 * 3 - 1 = 32 bytes. It includes
// "+" and "/", so the standard alphabet has to be accepted.
const std::string kKey = "Ab0+/cdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN=";
const std::string kApproved(kApprovedFeedUrl);

// The defaults pass validation together with the approved feed, so a case only names what it
// changes. Members are written in the order they are set here.
OrderedJson config_json(const std::string& feed, const std::string& key = kKey, std::uint64_t build = 7,
                        const std::string& version = "1.2.0", bool local_test = false) {
  OrderedJson out;
  out["feed_url"] = feed;
  out["public_key"] = key;
  out["build"] = build;
  out["display_version"] = version;
  out["local_test"] = local_test;
  return out;
}

class UpdateConfigTest : public ::testing::Test {
 protected:
  UpdateConfigTest() : bundle_(workspace_.root()) {}

  // Takes raw text and not JSON, so that malformed documents and invalid UTF-8 can be tried as
  // well.
  Result<Config> read(std::string_view text) const {
    bundle_.write_update_config(text);
    return read_update_config(bundle_.app() / kUpdateConfigUnderApp);
  }
  std::string outcome(std::string_view text) const {
    const auto read_back = read(text);
    return read_back.ok() ? "ok" : read_back.error().single_line();
  }

  // Must come before bundle_, which is built from its root.
  testing::TempWorkspace workspace_;
  testing::FakeAppBundle bundle_;
};

// Messages depend on the order of the checks. With everything wrong, a build of 0 is reported
// first; with build 7 and the rest still wrong, the empty version is reported before the key or
// the feed.
TEST_F(UpdateConfigTest, ChecksEveryMemberInOrder) {
  const std::string build_message = "build must increase monotonically from a positive integer";
  const std::string version_message = "invalid display version";
  const std::string key_message = "a 32-byte base64 Sparkle public key is required";
  const std::string feed_message = "only the approved HTTPS feed (or explicit loopback local test) is allowed";
  // Loopback feeds are accepted only with local_test set, so it defaults to true; one case passes
  // false to show the refusal.
  auto loopback = [](const std::string& url, bool local_test = true) {
    return config_json(url, kKey, 7, "1.2.0", local_test);
  };
  // The cases sit on the limits. A version may have 1 to 79 characters. Key variants decode to 31
  // or 33 bytes, lack or repeat the padding, or use "-" from the URL alphabet. Ports run up to
  // 65535 and may have one "+" or a leading zero, but 0 and 65536 fail. A loopback URL also needs
  // a path beyond "/", without query, fragment or backslash, and the approved feed must match
  // exactly, including letter case.
  const std::vector<std::pair<OrderedJson, std::string>> cases = {
      {config_json(kApproved), "ok"},
      {config_json(kApproved, kKey, 0), build_message},
      {config_json("ftp://elsewhere", "short", 0, ""), build_message},
      {config_json(kApproved, kKey, 7, std::string(79, 'v')), "ok"},
      {config_json(kApproved, kKey, 7, std::string(80, 'v')), version_message},
      {config_json(kApproved, kKey, 7, ""), version_message},
      {config_json("ftp://elsewhere", "short", 7, ""), version_message},
      {config_json(kApproved, kKey.substr(0, 42) + "=="), key_message},
      {config_json(kApproved, kKey.substr(0, 43)), key_message},
      {config_json(kApproved, kKey + "="), key_message},
      {config_json(kApproved, "-" + kKey.substr(1)), key_message},
      {config_json(kApproved, kKey.substr(0, 43) + "A"), key_message},
      {loopback("http://127.0.0.1:8080/appcast.xml"), "ok"},
      {loopback("http://127.0.0.1:+8080/appcast.xml"), "ok"},
      {loopback("http://127.0.0.1:08080/appcast.xml"), "ok"},
      {loopback("http://127.0.0.1:65535/a/b.xml"), "ok"},
      {loopback("http://127.0.0.1:8080/appcast.xml", false), feed_message},
      {loopback("http://127.0.0.1:0/appcast.xml"), feed_message},
      {loopback("http://127.0.0.1:65536/appcast.xml"), feed_message},
      {loopback("http://127.0.0.1:+/appcast.xml"), feed_message},
      {loopback("http://127.0.0.1:++8080/appcast.xml"), feed_message},
      {loopback("http://127.0.0.1:-8080/appcast.xml"), feed_message},
      {loopback("http://127.0.0.1:/appcast.xml"), feed_message},
      {loopback("http://127.0.0.1:8080"), feed_message},
      {loopback("http://127.0.0.1:8080/"), feed_message},
      {loopback("http://127.0.0.1:8080/appcast.xml?x=1"), feed_message},
      {loopback("http://127.0.0.1:8080/appcast.xml#top"), feed_message},
      {loopback("http://127.0.0.1:8080/a\\b"), feed_message},
      {loopback("http://127.0.0.1:80 80/appcast.xml"), feed_message},
      {loopback("http://localhost:8080/appcast.xml"), feed_message},
      {loopback("https://127.0.0.1:8080/appcast.xml"), feed_message},
      {loopback(kApproved), "ok"},
      {config_json(kApproved + "/"), feed_message},
      {config_json("https://UPDATES.zuvo.video/zuvo/updates/appcast.xml"), feed_message},
      {config_json("https://updates.zuvo.video/Zuvo/updates/appcast.xml"), feed_message},
      {config_json(""), feed_message},
  };
  for (const auto& [json, expected] : cases) {
    EXPECT_EQ(outcome(to_pretty_json(json)), expected) << to_compact_json(json);
  }
}

TEST_F(UpdateConfigTest, ReadsBothFormsAndIgnoresUnknownMembers) {
  OrderedJson extended = config_json(kApproved, kKey, 12, "2.0 beta");
  // An unknown member is skipped even when its value is a nested object.
  extended["channel"] = {{"name", "beta"}};
  const auto read_back = read(to_pretty_json(extended));
  ASSERT_TRUE(read_back.ok()) << read_back.error().single_line();
  EXPECT_EQ(read_back->build.value, 12u);
  EXPECT_EQ(read_back->display_version, "2.0 beta");

  // The array form gives the members by position: feed, key, build, version, local_test. The build
  // is 2^64 - 1, the largest value that fits, so it must not pass through a signed or
  // floating-point number.
  const auto from_array = read(R"(["http://127.0.0.1:9000/feed.xml", ")" + kKey + R"(", 18446744073709551615, "9", true])");
  ASSERT_TRUE(from_array.ok()) << from_array.error().single_line();
  EXPECT_EQ(from_array->feed_url, "http://127.0.0.1:9000/feed.xml");
  EXPECT_EQ(from_array->build.value, 18446744073709551615u);
  EXPECT_TRUE(from_array->local_test);
}

TEST_F(UpdateConfigTest, ReaderErrorsNameTheirLineAndColumn) {
  const std::string head = "{\n  \"feed_url\": \"" + kApproved + "\",\n  \"public_key\": \"" + kKey + "\",\n";
  // Columns count from 1 and mostly point at the last character read. In `  "build": "7",` the
  // value's closing quote is column 14; for -7 the digit is column 13. A duplicate is reported at
  // the closing quote of the repeated name, a missing field at the closing brace, and trailing
  // characters at the first extra one. In the short array, 11 is the number of characters around
  // the feed and the key, up to the bracket.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {head + "  \"build\": 7,\n  \"build\": 8,\n  \"display_version\": \"1\",\n  \"local_test\": false\n}",
       "duplicate field `build` at line 5 column 9"},
      {head + "  \"build\": 7,\n  \"display_version\": \"1\"\n}", "missing field `local_test` at line 6 column 1"},
      {head + "  \"build\": \"7\",\n  \"display_version\": \"1\",\n  \"local_test\": false\n}",
       "invalid type: string \"7\", expected u64 at line 4 column 14"},
      {head + "  \"build\": -7,\n  \"display_version\": \"1\",\n  \"local_test\": false\n}",
       "invalid value: integer `-7`, expected u64 at line 4 column 13"},
      {"[\n  \"" + kApproved + "\",\n  \"" + kKey + "\",\n  7, \"1\", false,\n  true\n]",
       "trailing characters at line 5 column 3"},
      {"[\"" + kApproved + "\", \"" + kKey + "\", 7]", "invalid length 3, expected struct Config with 5 elements at line 1 column " +
                                                          std::to_string(kApproved.size() + kKey.size() + 11)},
      {"\n  \"config\"", "invalid type: string \"config\", expected struct Config at line 2 column 10"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(outcome(text), expected) << text;

  // Syntax errors keep the form the strict parser gives them.
  const std::string broken = head + "  \"build\": 7,\n  \"display_version\": }";
  // The expected text comes from the strict parser itself, so the test holds the two together
  // without fixing the wording; the next check makes sure that a position is really there.
  EXPECT_EQ(outcome(broken), parse_json_strict(broken).error().single_line());
  EXPECT_NE(outcome(broken).find(" at line 5 column "), std::string::npos) << outcome(broken);
}

// Values that are already parsed carry no text positions, so the same problems are reported
// without "at line ... column ...".
TEST_F(UpdateConfigTest, ParsedValuesKeepTheirMessagesWithoutPlaces) {
  const auto six = Json::array({kApproved, kKey, 7, "1", false, true});
  // One element more than the five members, which is refused and not silently dropped.
  EXPECT_EQ(read_record<Config>(six).error().single_line(), "invalid length 6, expected fewer elements in array");
  Json missing = to_generic_value(config_json(kApproved));
  missing.erase("local_test");
  EXPECT_EQ(read_record<Config>(missing).error().single_line(), "missing field `local_test`");
  Json wrong = to_generic_value(config_json(kApproved));
  wrong["build"] = "7";
  EXPECT_EQ(read_record<Config>(wrong).error().single_line(), "invalid type: string \"7\", expected u64");
}

TEST_F(UpdateConfigTest, FileProblemsAreTheSystemError) {
  const auto missing = read_update_config(workspace_.path("nowhere/update-config.json"));
  ASSERT_FALSE(missing.ok());
  // The system's message stands alone: the reader adds neither the path nor any context.
  EXPECT_EQ(missing.error().single_line(), "No such file or directory (os error 2)");
  // The byte sits inside an otherwise complete JSON string, and the encoding is reported, not a
  // syntax error.
  EXPECT_EQ(outcome("\"\xff\""), "stream did not contain valid UTF-8");
}

TEST_F(UpdateConfigTest, SameConfigOnlyWhenTheSecondReadingMatchesInEveryMember) {
  const auto earlier = read(to_pretty_json(config_json(kApproved))).value();
  // The earlier reading came from the indented form and this one from the compact form, so values
  // are compared, not file text.
  EXPECT_TRUE(same_update_config(read(to_compact_json(config_json(kApproved))), earlier));
  // Each of these is valid on its own, so the refusal comes from the comparison. The first also
  // sets local_test, because a loopback feed would not be accepted without it.
  const std::vector<OrderedJson> changed = {
      config_json("http://127.0.0.1:8080/x", kKey, 7, "1.2.0", true),
      config_json(kApproved, kKey.substr(0, 42) + "B="),
      config_json(kApproved, kKey, 8),
      config_json(kApproved, kKey, 7, "1.2.1"),
      config_json(kApproved, kKey, 7, "1.2.0", true),
  };
  for (const auto& json : changed) {
    EXPECT_FALSE(same_update_config(read(to_compact_json(json)), earlier)) << to_compact_json(json);
  }
  // The second reading is passed as a result, and a failed one never matches, whether validation
  // refuses it, as with build 0, or it is not complete JSON.
  EXPECT_FALSE(same_update_config(read(to_compact_json(config_json(kApproved, kKey, 0))), earlier));
  EXPECT_FALSE(same_update_config(read("{"), earlier));
}

}  // namespace
}  // namespace zuvo::pellan
