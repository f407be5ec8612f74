/*
 * Checks how the engine's settings are read from environment variables, and the exact wording of
 * each refusal. Each test passes in a fixed set of variables, so the real environment of the test
 * run plays no part. Paths are taken byte for byte, while the three acceleration modes accept
 * exact words and stop the reading at the first bad one. The quoting tested last is the form in
 * which a value that is not Unicode appears in such a refusal.
 */
#include "main/engine_config.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/fixed_environment.h"

namespace zuvo {
namespace {

using testing::fixed_environment;

// Innermost message of a refused mode, whichever variable it came from.
constexpr const char* kAcceptedWords = "acceleration mode must be auto, software or hardware";

// Unset is valid for every variable: the optional paths stay without a value and the modes become
// automatic.
TEST(EngineConfigTest, NothingSetGivesTheCurrentFolderAndAutomaticModes) {
  const auto config = read_engine_config(fixed_environment({}));
  ASSERT_TRUE(config.ok()) << config.error().single_line();
  EXPECT_EQ(config->workspace_root, platform::current_directory().value());
  EXPECT_FALSE(config->whisper_model.has_value());
  EXPECT_FALSE(config->audio_tagging_dir.has_value());
  EXPECT_EQ(config->encoder, AccelerationMode::automatic);
  EXPECT_EQ(config->decoder, AccelerationMode::automatic);
  EXPECT_EQ(config->transcription, AccelerationMode::automatic);
}

TEST(EngineConfigTest, EveryVariableIsTakenAsGiven) {
  const auto config = read_engine_config(fixed_environment({
      {"MARLET_ROOT", "/footage/\xff\xfe raw "},  // not UTF-8, not trimmed
      {"MARLET_WHISPER_MODEL", "models/ggml-base.en.bin"},
      {"MARLET_ENCODER", "software"},
      {"MARLET_DECODER", "hardware"},
      {"MARLET_TRANSCRIPTION", "auto"},
      {"MARLET_AUDIO_TAGGING_DIR", ""},
  }));
  ASSERT_TRUE(config.ok()) << config.error().single_line();
  EXPECT_EQ(config->workspace_root.native(), "/footage/\xff\xfe raw ");
  // A relative path stays relative; it is not joined to the workspace root.
  EXPECT_EQ(config->whisper_model, std::filesystem::path("models/ggml-base.en.bin"));
  EXPECT_EQ(config->encoder, AccelerationMode::software);
  EXPECT_EQ(config->decoder, AccelerationMode::hardware);
  EXPECT_EQ(config->transcription, AccelerationMode::automatic);
  // Set to the empty text still counts as set.
  ASSERT_TRUE(config->audio_tagging_dir.has_value());
  EXPECT_TRUE(config->audio_tagging_dir->empty());
}

// Only an unset variable means the current folder. An empty one is a value and gives an empty
// path.
TEST(EngineConfigTest, EmptyRootDoesNotFallBackToTheCurrentFolder) {
  const auto config = read_engine_config(fixed_environment({{"MARLET_ROOT", ""}}));
  ASSERT_TRUE(config.ok());
  EXPECT_TRUE(config->workspace_root.empty());
}

// The modes are independent: setting one does not carry over to the other two.
TEST(EngineConfigTest, TranscriptionAloneLeavesTheOtherModesAutomatic) {
  const auto config = read_engine_config(fixed_environment({{"MARLET_TRANSCRIPTION", "hardware"}}));
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(config->encoder, AccelerationMode::automatic);
  EXPECT_EQ(config->decoder, AccelerationMode::automatic);
  EXPECT_EQ(config->transcription, AccelerationMode::hardware);
}

// One bad setting and the messages it must produce, outermost first.
struct RefusedMode {
  const char* variable;
  std::string value;
  std::vector<std::string> chain;
};

// Modes are compared exactly: a capital letter, a trailing space and the empty text are all
// refused, although an unset variable is fine.
TEST(EngineConfigTest, RefusedModesAndTheirMessages) {
  const std::vector<RefusedMode> cases = {
      // The encoder's refusal is bare; the decoder and transcription name their variable.
      {"MARLET_ENCODER", "Auto", {kAcceptedWords}},
      {"MARLET_ENCODER", "auto ", {kAcceptedWords}},
      {"MARLET_ENCODER", "", {kAcceptedWords}},
      {"MARLET_DECODER", "Auto", {"invalid MARLET_DECODER", kAcceptedWords}},
      {"MARLET_DECODER", "auto ", {"invalid MARLET_DECODER", kAcceptedWords}},
      {"MARLET_DECODER", "", {"invalid MARLET_DECODER", kAcceptedWords}},
      {"MARLET_TRANSCRIPTION", "gpu", {"invalid MARLET_TRANSCRIPTION", kAcceptedWords}},
      // Text that is not Unicode has no context line, for all three.
      {"MARLET_ENCODER", "soft\xffware", {"environment variable was not valid unicode: \"soft\\xFFware\""}},
      {"MARLET_DECODER", "\xc3", {"environment variable was not valid unicode: \"\\xC3\""}},
      {"MARLET_TRANSCRIPTION", "\"q\"\t\xe9", {"environment variable was not valid unicode: \"\\\"q\\\"\\t\\xE9\""}},
  };
  // Sets one variable at a time, so the error can come from no other.
  for (const auto& c : cases) {
    const auto config = read_engine_config(fixed_environment({{c.variable, c.value}}));
    ASSERT_FALSE(config.ok()) << c.variable << "=" << c.value;
    EXPECT_EQ(config.error().chain(), c.chain) << c.variable << "=" << c.value;
  }
}

TEST(EngineConfigTest, TheFirstBadVariableIsTheOneReported) {
  // Both values are bad, and the chain of one message is the encoder's form; the decoder's would
  // start with its own name.
  const auto both = read_engine_config(fixed_environment({{"MARLET_ENCODER", "fast"}, {"MARLET_DECODER", "fast"}}));
  ASSERT_FALSE(both.ok());
  EXPECT_EQ(both.error().chain(), std::vector<std::string>{kAcceptedWords});

  // The decoder is reported although the transcription value is not even Unicode: a later variable
  // does not matter once an earlier one has failed.
  const auto later = read_engine_config(
      fixed_environment({{"MARLET_DECODER", "soft"}, {"MARLET_TRANSCRIPTION", "\xff"}}));
  ASSERT_FALSE(later.ok());
  EXPECT_EQ(later.error().message(), "invalid MARLET_DECODER");
}

TEST(EngineConfigTest, ParseAccelerationModeReadsOneVariable) {
  // The name is a plain parameter, so a variable the engine has no setting for works too, and its
  // name appears in the message. "Hardware" fails because of its capital letter.
  const auto env = fixed_environment({{"MARLET_DECODER", "software"}, {"OTHER", "Hardware"}});
  EXPECT_EQ(parse_acceleration_mode("MARLET_DECODER", env).value(), AccelerationMode::software);
  EXPECT_EQ(parse_acceleration_mode("MARLET_TRANSCRIPTION", env).value(), AccelerationMode::automatic);
  const auto refused = parse_acceleration_mode("OTHER", env);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().single_line(), std::string("invalid OTHER: ") + kAcceptedWords);
}

TEST(QuoteOsStringTest, EscapesQuotesControlsAndInvalidBytes) {
  // The case with a zero byte gives its length, 5, because a string built from the bare literal
  // would end after "nul".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "\"\""},
      {"plain words", "\"plain words\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\n\r\t", "\"\\n\\r\\t\""},
      {std::string("nul\0x", 5), "\"nul\\0x\""},
      {"\x1b\x7f", "\"\\u{1b}\\u{7f}\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},  // valid UTF-8 stays as it is
      {"\xc2\x85", "\"\\u{85}\""},         // a C1 control
      {"\xff\xfe", "\"\\xFF\\xFE\""},
      {"\xe2\x82", "\"\\xE2\\x82\""},      // truncated sequence: each byte escaped
      {"\xed\xa0\x80", "\"\\xED\\xA0\\x80\""},  // an encoded surrogate is not UTF-8
  };
  for (const auto& [bytes, quoted] : cases) EXPECT_EQ(quote_os_string(bytes), quoted);
}

}  // namespace
}  // namespace zuvo
