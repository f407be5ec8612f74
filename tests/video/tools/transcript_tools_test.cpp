// video_correct_transcript and video_export_subtitles as the MCP server lists, reads and answers them.
#include <cmath>

#include <gtest/gtest.h>

#include "support/media_fixtures.h"
#include "support/served_tools.h"
#include "support/subtitle_reading.h"
#include "support/tone_speech.h"
#include "support/whisper_standin.h"
#include "video/args/transcript_tool_args.h"

namespace zuvo {
namespace {

using TranscriptToolsTest = testing::ServedToolsTest;

// Both schemas are compared whole and neither has additionalProperties, in keeping with a reader
// that skips unknown keys, as the cases below show for "style" and "note".
TEST_F(TranscriptToolsTest, ListedWithTheirSchemas) {
  const Json correct = listed("video_correct_transcript");
  EXPECT_EQ(correct["annotations"], writing_hints());
  EXPECT_EQ(correct["description"],
            "Correct transcript words by stable ID and expected original text, preserving IDs and timestamps. Saves "
            "a new transcript and correction audit; never changes source audio or the original transcript. Use the "
            "returned transcript_path in caption layers.");
  // The schema describes a correction as an object with three required strings. The reader also
  // takes a three-element array, a form the schema does not mention and the reader cases below
  // cover.
  EXPECT_EQ(correct["inputSchema"], Json::parse(R"({
    "$schema": "https://json-schema.org/draft/2020-12/schema",
    "type": "object",
    "properties": {
      "transcript_path": {"type": "string"},
      "corrections": {"type": "array", "items": {"$ref": "#/$defs/WordCorrection"}},
      "output_name": {"type": "string"}
    },
    "required": ["transcript_path", "corrections", "output_name"],
    "$defs": {
      "WordCorrection": {
        "type": "object",
        "properties": {
          "word_id": {"type": "string"},
          "expected_text": {"type": "string", "description":
              "Fail if the word has changed since review; prevents accidental occurrence replacement."},
          "replacement": {"type": "string", "description":
              "One non-empty word. Phrase retiming is deliberately not implicit."}
        },
        "required": ["word_id", "expected_text", "replacement"]
      }
    }
  })"));

  const Json exporting = listed("video_export_subtitles");
  EXPECT_EQ(exporting["annotations"], writing_hints());
  EXPECT_EQ(exporting["description"],
            "Export timed SRT or VTT from an existing Zuvo transcript without retranscribing. Saves an immutable "
            "artifact and by default an identical subtitle file beside the source. Caption styling is not encoded "
            "in these plain-text formats.");
  // The description speaks of 1 to 12 words per cue, but the schema's own minimum is 0 and it sets
  // no maximum. The two nullable fields stay out of the required list, so a client may send null
  // or leave them out.
  EXPECT_EQ(exporting["inputSchema"], Json::parse(R"({
    "$schema": "https://json-schema.org/draft/2020-12/schema",
    "type": "object",
    "properties": {
      "transcript_path": {"type": "string"},
      "format": {"$ref": "#/$defs/SubtitleFormat"},
      "words_per_cue": {"type": ["integer", "null"], "format": "uint", "minimum": 0,
                        "description": "1..12 words per cue; default 1. Sentence/gap boundaries also split cues."},
      "output_name": {"type": "string"},
      "export_beside_source": {"type": ["boolean", "null"],
                               "description": "Defaults true. False keeps only the canonical artifact."}
    },
    "required": ["transcript_path", "format", "output_name"],
    "$defs": {"SubtitleFormat": {"type": "string", "enum": ["srt", "vtt"]}}
  })"));
}

// Reads the argument records directly, without a server. The messages therefore lack the "failed
// to deserialize parameters: " prefix that the client sees in the next test.
TEST(TranscriptToolArgsTest, ReaderCases) {
  const auto subtitles = [](const char* json) { return read_record<ExportSubtitlesArgs>(Json::parse(json)); };
  const auto corrections = [](const char* json) { return read_record<CorrectTranscriptArgs>(Json::parse(json)); };

  // An explicit null for an optional field reads the same as leaving it out, and the unknown
  // "style" key is skipped even though it holds a nested object.
  const auto minimal = subtitles(
      R"({"transcript_path":"t.json","format":"vtt","output_name":"a.vtt","words_per_cue":null,
          "export_beside_source":null,"style":{"x":1}})");
  // Stops on a failed read, because the lines below reach into the record, which exists only after
  // a successful one.
  ASSERT_TRUE(minimal.ok()) << minimal.error().single_line();
  EXPECT_EQ(minimal->format, SubtitleFormat::vtt);
  EXPECT_FALSE(minimal->words_per_cue.has_value());
  EXPECT_FALSE(minimal->export_beside_source.has_value());
  // 0 and 13 lie just outside the described range of 1 to 12 and are still read: the reader checks
  // the type, not the range. The format is given here as a map with one key and a null value,
  // {"srt":null}, which reads the same as the plain string "srt".
  for (const char* accepted : {"0", "13", "12"}) {
    const std::string json =
        std::string(R"({"transcript_path":"t","format":{"srt":null},"output_name":"a.srt","words_per_cue":)") +
        accepted + "}";
    const auto read = read_record<ExportSubtitlesArgs>(Json::parse(json));
    ASSERT_TRUE(read.ok()) << json;
    EXPECT_EQ(read->words_per_cue->value, std::stoull(accepted));
    EXPECT_EQ(read->format, SubtitleFormat::srt);
  }
  // One list mixes both forms of a correction. In the object form the extra "note" key is skipped;
  // in the array form a surplus element is an error, as the four-element case below shows.
  const auto arrays = corrections(
      R"({"transcript_path":"t","output_name":"o.json","corrections":[["w000001","a","b"],
          {"word_id":"w000002","expected_text":"c","replacement":"d","note":"ignored"}]})");
  ASSERT_TRUE(arrays.ok()) << arrays.error().single_line();
  ASSERT_EQ(arrays->corrections.size(), 2u);
  // Array elements are matched by position: the word's ID first, then the expected text, then the
  // replacement. Swapping two fields of the record would silently change the meaning of this form,
  // and these three checks catch that.
  EXPECT_EQ(arrays->corrections[0].word_id, "w000001");
  EXPECT_EQ(arrays->corrections[0].expected_text, "a");
  EXPECT_EQ(arrays->corrections[0].replacement, "b");
  EXPECT_EQ(arrays->corrections[1].replacement, "d");
  // An empty list is a valid sequence to the reader, unlike null or an absent key, which are both
  // refused further down.
  const auto empty = corrections(R"({"transcript_path":"t","output_name":"o.json","corrections":[]})");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->corrections.empty());

  // Folds a result into one string so that the table can compare it. An input that is wrongly
  // accepted gives "read" and shows up as an ordinary mismatch, without asking a successful result
  // for its error.
  const auto subtitles_outcome = [&](const char* json) {
    const auto read = subtitles(json);
    return read.ok() ? std::string("read") : read.error().single_line();
  };
  const auto corrections_outcome = [&](const char* json) {
    const auto read = corrections(json);
    return read.ok() ? std::string("read") : read.error().single_line();
  };
  // The outcomes are computed while the table is built. Several rows sit close to an accepted
  // input: 2.0 is refused although it is a whole number, "SRT" because case counts, and null for
  // format because that field is not optional. Arrays that are too short and too long get
  // different messages: two elements name the record and the 3 it expects, four ask for fewer
  // elements.
  const struct {
    std::string outcome;
    const char* message;
  } refused[] = {
      {subtitles_outcome(R"({"transcript_path":"t","format":"srt","output_name":"a","words_per_cue":2.0})"),
       "invalid type: floating point `2.0`, expected usize"},
      {subtitles_outcome(R"({"transcript_path":"t","format":"srt","output_name":"a","words_per_cue":-1})"),
       "invalid value: integer `-1`, expected usize"},
      {subtitles_outcome(R"({"transcript_path":"t","format":"SRT","output_name":"a"})"),
       "unknown variant `SRT`, expected `srt` or `vtt`"},
      {subtitles_outcome(R"({"transcript_path":"t","format":null,"output_name":"a"})"),
       "invalid type: null, expected string or map"},
      {subtitles_outcome(R"({"transcript_path":"t","format":"srt","output_name":"a","export_beside_source":"yes"})"),
       "invalid type: string \"yes\", expected a boolean"},
      {subtitles_outcome(R"({"transcript_path":"t","output_name":"a"})"), "missing field `format`"},
      {corrections_outcome(R"({"transcript_path":"t","output_name":"o","corrections":[["w000001","a"]]})"),
       "invalid length 2, expected struct WordCorrection with 3 elements"},
      {corrections_outcome(R"({"transcript_path":"t","output_name":"o","corrections":[["w1","a","b","c"]]})"),
       "invalid length 4, expected fewer elements in array"},
      {corrections_outcome(R"({"transcript_path":"t","output_name":"o","corrections":["w000001"]})"),
       "invalid type: string \"w000001\", expected struct WordCorrection"},
      {corrections_outcome(
           R"({"transcript_path":"t","output_name":"o","corrections":[{"word_id":"w1","expected_text":"a"}]})"),
       "missing field `replacement`"},
      {corrections_outcome(R"({"transcript_path":"t","output_name":"o","corrections":null})"),
       "invalid type: null, expected a sequence"},
      {corrections_outcome(R"({"transcript_path":"t","output_name":"o"})"), "missing field `corrections`"},
  };
  // The rows have no label; a failure prints the expected message, which is enough to find the
  // row.
  for (const auto& c : refused) EXPECT_EQ(c.outcome, c.message);
}

TEST_F(TranscriptToolsTest, ReadingFailuresAndOperationRefusalsReachTheClient) {
  // The arrays are spelled out with Json::array because a braced list of pairs that start with a
  // string would be taken for an object, turning the two-element correction into {"w000001": "a"}.
  const Json unread = call("video_correct_transcript",
                           Json{{"transcript_path", "t.json"},
                                {"output_name", "o.json"},
                                {"corrections", Json::array({Json::array({"w000001", "a"})})}});
  // The whole result is compared, so an additional key or a second content entry would fail as
  // well. The text has no advice to retry, unlike the operation's refusal below.
  EXPECT_EQ(unread, (Json{{"content",
                           {{{"type", "text"},
                             {"text", "failed to deserialize parameters: invalid length 2, expected struct "
                                      "WordCorrection with 3 elements"}}}},
                          {"isError", true}}));
  // The extra key is ignored; the operation then looks for the transcript.
  const Json missing = call("video_export_subtitles", Json{{"transcript_path", "t.json"},
                                                          {"format", "srt"},
                                                          {"output_name", "t.srt"},
                                                          {"style", "bold"}});
  // Getting as far as the path check proves that the reader let the "style" key through.
  EXPECT_EQ(missing["isError"], true);
  EXPECT_EQ(missing["content"][0]["text"],
            "path does not exist: t.json: No such file or directory (os error 2). Correct the input and retry.");
}

// The whole road: a transcript made by the whisper-cli stand-in from a video, a
// correction, and subtitles of the corrected transcript that FFprobe reads back.
TEST_F(TranscriptToolsTest, TranscribeCorrectAndExportThroughTheServer) {
  testing::copy_fixture_file(testing::tone_speech_fixture(testing::ToneSpeech::mov_pcm), workspace_.root(),
                             "media/talk.mov");
  // The program and its model are written into the workspace, so the transcription does not depend
  // on an installed whisper.
  const auto program = testing::write_whisper_standin(workspace_.path("bin"));
  const auto model = testing::write_whisper_model(workspace_.path("models"), "ggml-base.en.bin");
  // A second server is built on the fixture's context with the whisper paths put in. The steps
  // below go through call_server to reach it, not through the fixture's call().
  EngineServer server(std::make_shared<const EngineContext>(testing::with_whisper(engine_.context(), program, model)));
  // Runs a tool to its end and returns the record parsed from its text. A refusal is first
  // reported with the full result, and then parsing its sentence as JSON throws, so later steps do
  // not continue on a failed one.
  const auto call_server = [&](const std::string& name, const Json& arguments) {
    const Json result = std::get<Json>(engine_.run(server.call_tool(name, arguments)));
    EXPECT_FALSE(result.value("isError", false)) << result.dump();
    return Json::parse(result["content"][0]["text"].get<std::string>());
  };

  const Json transcript =
      call_server("video_transcribe", Json{{"input_path", "media/talk.mov"}, {"output_name", "talk.json"}});
  // A reference into transcript, used again at the very end to check the timings of the subtitles.
  const Json& words = transcript["words"];
  // Guards the fixed index below: reading past the end of a constant JSON array is undefined.
  ASSERT_EQ(words.size(), 10u);
  const Json& last = words[9];
  // The ID and expected text are taken from the transcript just made, so the expected-text check
  // matches. The correction is in array form, and only the last word is replaced, by "all.".
  const Json corrected = call_server(
      "video_correct_transcript",
      Json{{"transcript_path", ".marlet/artifacts/talk.json"},
           {"output_name", "talk-fixed.json"},
           {"corrections", Json::array({Json::array({last["id"], last["text"], "all."})})}});
  // One word is corrected while the total stays at 10: a correction replaces text and neither adds
  // nor removes words. The result goes to a new name, talk-fixed.json, beside the original
  // talk.json.
  EXPECT_EQ(corrected, (Json{{"corrected_count", 1},
                             {"timestamps_preserved", true},
                             {"transcript_path", ".marlet/artifacts/talk-fixed.json"},
                             {"word_count", 10}}));

  // The export starts from the path the correction returned, which links the two steps.
  // words_per_cue and export_beside_source are left out, so their defaults apply.
  const Json exported = call_server("video_export_subtitles", Json{{"transcript_path", corrected["transcript_path"]},
                                                                  {"format", "srt"},
                                                                  {"output_name", "talk.srt"}});
  // By default a copy goes next to the source video, media/talk.mov, in addition to the one among
  // the artifacts.
  EXPECT_EQ(exported["export_path"], "media/talk.srt");
  EXPECT_EQ(exported["output_path"], ".marlet/artifacts/talk.srt");
  // With the default of one word per cue, ten words make ten cues.
  EXPECT_EQ(exported["cue_count"], 10);
  const std::string text = testing::read_file(workspace_.path(".marlet/artifacts/talk.srt"));
  // The copy beside the source has to match the artifact byte for byte.
  EXPECT_EQ(testing::read_file(workspace_.path("media/talk.srt")), text);
  // The file ends with the replaced word followed by a blank line that closes the last cue, so the
  // correction did reach the subtitles.
  EXPECT_TRUE(text.ends_with("\nall.\n\n")) << text;

  // FFprobe's reading: one packet per word, starting where the word starts, lasting to its end.
  const auto packets = testing::ffprobe_subtitle_packets(workspace_.path("media/talk.srt"));
  // With equal counts, the loop can use one index for both the packets and the words.
  ASSERT_EQ(packets.size(), words.size());
  for (std::size_t index = 0; index < packets.size(); ++index) {
    // The times come from the transcript as it was before the correction, so a match also confirms
    // that correcting a word left the timings alone.
    const double word_start = words[index]["start_seconds"];
    const double word_end = words[index]["end_seconds"];
    // SRT stores whole milliseconds, so the word's time is rounded the same way first: 1.23456
    // seconds becomes 1235 ms, or 1.235. The tolerance of 5e-7 is far below one millisecond and
    // allows for floating-point error alone.
    EXPECT_NEAR(packets[index].start_seconds, std::round(word_start * 1000) / 1000, 5e-7) << index;
    // The end is checked as start plus duration, since a packet carries a length and not an end
    // time.
    EXPECT_NEAR(packets[index].start_seconds + packets[index].duration_seconds, std::round(word_end * 1000) / 1000,
                5e-7)
        << index;
  }
}

}  // namespace
}  // namespace zuvo
