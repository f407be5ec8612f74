// video_transcribe as the MCP server lists, reads and answers it.
#include <gtest/gtest.h>

#include "support/media_fixtures.h"
#include "support/served_tools.h"
#include "support/tone_speech.h"
#include "support/whisper_standin.h"
#include "video/args/transcribe_args.h"

namespace zuvo {
namespace {

using TranscribeToolTest = testing::ServedToolsTest;

// Samples the parts of the schema that callers depend on instead of comparing all of it, so
// additions elsewhere do not break this test.
TEST_F(TranscribeToolTest, ListedWithItsSchema) {
  const Json tool = listed("video_transcribe");
  EXPECT_EQ(tool["annotations"], writing_hints());
  EXPECT_EQ(tool["description"],
            "Transcribe one local video or audio file with local whisper.cpp and write word-timestamped JSON under "
            "the artifact directory. M4A contexts avoid unnecessary video encoding. Timestamps are local to the "
            "input file, not automatically mapped to its source video. Never changes the source.");
  const Json& schema = tool["inputSchema"];
  EXPECT_EQ(schema["required"], Json({"input_path", "output_name"}));
  const Json& properties = schema["properties"];
  EXPECT_EQ(properties["profile"]["$ref"], "#/$defs/TranscriptionProfile");
  // profile and word_alignment are optional but not nullable: leaving them out selects the
  // default, while an explicit null is refused, as ReaderCases shows.
  EXPECT_EQ(properties["profile"]["default"], "standard");
  EXPECT_EQ(properties["profile"]["description"],
            "Standard preserves existing transcription. Experimental English-only filler_detection\nreturns primed "
            "candidates requiring review; never use those tokens as automatic cuts/captions.");
  EXPECT_EQ(properties["word_alignment"]["type"], "boolean");
  EXPECT_EQ(properties["word_alignment"]["default"], false);
  // language works the other way round: null is allowed and means the same as leaving it out, so
  // no default is advertised.
  EXPECT_EQ(properties["language"]["type"], Json({"string", "null"}));
  EXPECT_FALSE(properties["language"].contains("default"));
  EXPECT_EQ(schema["$defs"]["TranscriptionProfile"],
            Json::parse(R"({"type":"string","enum":["standard","filler_detection"]})"));
}

// Reads the argument record directly, without a server or a media file, so a failure here points
// at the reader and not at transcription.
TEST(TranscribeArgsTest, ReaderCases) {
  auto read = [](const char* json) { return read_record<TranscribeArgs>(Json::parse(json)); };
  const auto minimal = read(R"({"input_path":"a.mp4","output_name":"a.json","language":null})");
  ASSERT_TRUE(minimal.ok());
  EXPECT_EQ(minimal->profile, TranscriptionProfile::standard);
  EXPECT_FALSE(minimal->word_alignment);
  EXPECT_FALSE(minimal->language.has_value());
  // An enum value may also be written as an object with the variant name as its single key and
  // null as its value. This reads the same as the plain string "filler_detection".
  const auto object_form = read(R"({"input_path":"a","output_name":"b","profile":{"filler_detection":null}})");
  ASSERT_TRUE(object_form.ok()) << object_form.error().single_line();
  EXPECT_EQ(object_form->profile, TranscriptionProfile::filler_detection);

  const struct {
    const char* json;
    const char* message_start;
  } refused[] = {
      {R"({"input_path":"a","output_name":"b","profile":"Standard"})",
       "unknown variant `Standard`, expected `standard` or `filler_detection`"},
      {R"({"input_path":"a","output_name":"b","profile":null})", "invalid type: null"},
      {R"({"input_path":"a","output_name":"b","word_alignment":null})", "invalid type: null"},
      {R"({"output_name":"b"})", "missing field `input_path`"},
  };
  for (const auto& c : refused) {
    const auto result = read(c.json);
    ASSERT_FALSE(result.ok()) << c.json;
    // Only the beginning is compared, so whatever detail the reader adds after it may change
    // freely.
    EXPECT_TRUE(result.error().single_line().starts_with(c.message_start)) << result.error().single_line();
  }
}

TEST_F(TranscribeToolTest, AnswersWithTheSavedDocumentFirst) {
  testing::copy_fixture_file(testing::tone_speech_fixture(testing::ToneSpeech::m4a), workspace_.root(), "talk.m4a");
  const auto program = testing::write_whisper_standin(workspace_.path("bin"));
  const auto model = testing::write_whisper_model(workspace_.path("models"), "ggml-base.en.bin");
  // This test needs its own server because the whisper paths belong to the context a server is
  // built with. The artifact folder is still looked up through the fixture's context below, so
  // both contexts have to agree on it.
  EngineServer server(std::make_shared<const EngineContext>(testing::with_whisper(engine_.context(), program, model)));
  const Json result = std::get<Json>(
      engine_.run(server.call_tool("video_transcribe", Json{{"input_path", "talk.m4a"}, {"output_name", "t.json"}})));
  ASSERT_FALSE(result.value("isError", false)) << result.dump();
  const std::string text = result["content"][0]["text"];
  // The first content item is the saved document itself, byte for byte, not a summary or a path.
  EXPECT_EQ(text, testing::read_file(engine_.context().artifacts_dir / "t.json"));
  const Json document = Json::parse(text);
  EXPECT_EQ(document["language"], "en");  // absent language
  EXPECT_EQ(document["word_count"], 10);
  // Looks at the arguments recorded for the first run: the item at index 5 is the language, so
  // "en" was really passed to the program and not merely written into the document. at() throws if
  // no run was recorded.
  EXPECT_EQ(testing::whisper_standin_runs(workspace_.path("bin")).at(0).at(5), "en");

  // Repeats the identical call to show that an existing transcript is refused, not overwritten.
  const Json refused = std::get<Json>(engine_.run(
      server.call_tool("video_transcribe", Json{{"input_path", "talk.m4a"}, {"output_name", "t.json"}})));
  EXPECT_EQ(refused["isError"], true);
  EXPECT_EQ(refused["content"][0]["text"],
            "artifact already exists; choose a new output_name: t.json. Correct the input and retry.");
}

}  // namespace
}  // namespace zuvo
