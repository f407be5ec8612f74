/*
 * Exports subtitles from a transcript in a temporary workspace and judges the outcome by the
 * returned JSON, the bytes on disk and the cue times ffprobe reads back. The fixture copies a
 * video to media/talk.mp4 and measures its duration; a test then writes t.json, builds arguments
 * with request() and passes them to run_export(). The transcript has to be written first, since
 * the arguments carry only its path. Refused exports must leave the artifacts folder and the
 * source's folder as they were.
 */
#include "video/subtitles/subtitle_export.h"

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "support/artifact_listing.h"
#include "support/media_fixtures.h"
#include "support/subtitle_reading.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "video/media/media_probe.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

// The second value is a length, not an end: a cue from 0.5 to 1.0 is written {0.5, 0.5}.
struct PacketTimes {
  double start = 0;
  double duration = 0;
};

// The tolerance of half a microsecond absorbs binary rounding yet is far below a millisecond, so a
// cue that is off by a single millisecond fails.
void expect_cue_times(const fs::path& file, const std::vector<PacketTimes>& expected) {
  const auto read = testing::ffprobe_subtitle_packets(file);
  // Keeps the loop from indexing past the shorter list. A fatal assertion returns only from the
  // function it stands in, so the calling test carries on.
  ASSERT_EQ(read.size(), expected.size()) << file;
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_NEAR(read[i].start_seconds, expected[i].start, 5e-7) << file << " cue " << i + 1;
    EXPECT_NEAR(read[i].duration_seconds, expected[i].duration, 5e-7) << file << " cue " << i + 1;
  }
}

Json document_word(int position, const std::string& text, double start, double end) {
  // Room for any int: the w, at most eleven characters and the terminator make 13. Position 1
  // gives w000001.
  char id[16];
  std::snprintf(id, sizeof id, "w%06d", position);
  return {{"id", id}, {"text", text}, {"normalized", text}, {"start_seconds", start}, {"end_seconds", end},
          {"confidence", nullptr}};
}

// A standard transcript of `input_path` with these words.
std::string transcript_text(const std::string& input_path, const std::vector<Json>& words) {
  std::string text;
  for (const auto& word : words) text += (text.empty() ? "" : " ") + word["text"].get<std::string>();
  return to_pretty_json(Json{{"timing_method", "whisper_token_timestamps"},
                             {"acceleration", nullptr},
                             {"input_path", input_path},
                             {"output_path", ".marlet/artifacts/t.json"},
                             {"language", "en"},
                             {"text", text},
                             {"word_count", words.size()},
                             {"words", words}});
}

class SubtitleExportTest : public ::testing::Test {
 protected:
  SubtitleExportTest() {
    testing::copy_media_fixture(testing::Media::video_with_audio, workspace_.path("media"), "talk.mp4");
    auto probed = engine_.run(probe_media(engine_.context(), "media/talk.mp4"));
    // Fatal assertions cannot be used in a constructor, so a failed probe is thrown instead.
    if (!probed.ok()) throw std::runtime_error(probed.error().single_line());
    duration_ = probed->duration_seconds;
  }

  // Three words, the last ending `last_end`.
  void write_transcript(double last_end, const std::string& input_path = "media/talk.mp4") {
    // Both the full stop of the second word and a 0.25 s pause separate Bye from the words before
    // it. Another call replaces t.json, which the table of refusals relies on.
    workspace_.write("t.json", transcript_text(input_path, {document_word(1, "Hello", 0.0, 0.5),
                                                            document_word(2, "there.", 0.5, 1.0),
                                                            document_word(3, "Bye", 1.25, last_end)}));
  }

  Result<Json> run_export(ExportSubtitlesArgs args) { return engine_.run(export_subtitles(engine_.context(), args)); }

  // Leaves the other fields at their defaults, which the first test shows to mean one word per cue
  // and a copy beside the source.
  static ExportSubtitlesArgs request(SubtitleFormat format, std::string output_name) {
    ExportSubtitlesArgs args;
    args.transcript_path = "t.json";
    args.format = format;
    args.output_name = std::move(output_name);
    return args;
  }

  fs::path artifact(std::string_view name) const { return engine_.context().artifacts_dir / name; }

  testing::TempWorkspace workspace_;
  // Declared after workspace_ because members are initialised in declaration order and this one
  // needs the workspace's root.
  testing::TestEngine engine_{workspace_.root()};
  double duration_ = 0;
};

TEST_F(SubtitleExportTest, WritesTheArtifactAndAnIdenticalFileBesideTheSource) {
  write_transcript(1.75);
  for (const auto format : {SubtitleFormat::srt, SubtitleFormat::vtt}) {
    const std::string name = "talk." + std::string(enum_word(format));
    const auto result = run_export(request(format, name));
    ASSERT_TRUE(result.ok()) << result.error().single_line();
    EXPECT_EQ(*result, (Json{{"cue_count", 3},
                             {"export_path", "media/" + name},
                             {"output_path", ".marlet/artifacts/" + name},
                             {"transcript_path", "t.json"}}));
    const std::string text = testing::read_file(artifact(name));
    EXPECT_EQ(testing::read_file(workspace_.path("media/" + name)), text);
    const char separator = format == SubtitleFormat::srt ? ',' : '.';
    // Written with SubRip's comma before the milliseconds; the loop below turns it into WebVTT's
    // dot. That works only while no cue text contains a comma.
    std::string expected = std::string(format == SubtitleFormat::vtt ? "WEBVTT\n\n" : "") +
                           "1\n00:00:00,000 --> 00:00:00,500\nHello\n\n"
                           "2\n00:00:00,500 --> 00:00:01,000\nthere.\n\n"
                           "3\n00:00:01,250 --> 00:00:01,750\nBye\n\n";
    if (separator == '.') {
      for (std::size_t at = expected.find(','); at != std::string::npos; at = expected.find(',', at)) {
        expected[at] = '.';
      }
    }
    EXPECT_EQ(text, expected);
    for (const auto& file : {artifact(name), workspace_.path("media/" + name)}) {
      expect_cue_times(file, {{0.0, 0.5}, {0.5, 0.5}, {1.25, 0.5}});
    }
  }
}

TEST_F(SubtitleExportTest, WordsPerCueGroupsWordsUpToASentenceEnd) {
  write_transcript(1.75);
  auto args = request(SubtitleFormat::srt, "grouped.srt");
  // Twelve is the largest size allowed, so all three words would fit in one cue, yet "there."
  // still closes the first. That cue takes its start from Hello and its end from "there.", giving
  // 0.0 to 1.0.
  args.words_per_cue = Usize(12);
  args.export_beside_source = false;
  const auto result = run_export(args);
  ASSERT_TRUE(result.ok()) << result.error().single_line();
  EXPECT_EQ((*result)["cue_count"], 2);
  EXPECT_EQ((*result)["export_path"], nullptr);
  EXPECT_EQ(testing::read_file(artifact("grouped.srt")),
            "1\n00:00:00,000 --> 00:00:01,000\nHello there.\n\n2\n00:00:01,250 --> 00:00:01,750\nBye\n\n");
  expect_cue_times(artifact("grouped.srt"), {{0.0, 1.0}, {1.25, 0.5}});
  // Only the artifact was written.
  EXPECT_EQ(testing::file_names(workspace_.path("media")), std::set<std::string>{"talk.mp4"});
}

TEST_F(SubtitleExportTest, ALastWordJustPastTheSourceIsCutAtItsEnd) {
  // One millisecond past the end is accepted, while the table of refusals has 0.0011 s turned
  // down, so the two tests together pin the limit between those values.
  write_transcript(duration_ + 0.001);
  auto args = request(SubtitleFormat::vtt, "edge.vtt");
  args.export_beside_source = false;
  const auto result = run_export(args);
  ASSERT_TRUE(result.ok()) << result.error().single_line();
  // The last cue ends at the source duration rounded to whole milliseconds. A duration of 2.0434
  // s, for example, would give an end of 2.043 and a cue length of 0.793.
  expect_cue_times(artifact("edge.vtt"),
                   {{0.0, 0.5}, {0.5, 0.5}, {1.25, std::round(duration_ * 1000) / 1000 - 1.25}});
}

TEST_F(SubtitleExportTest, RefusalsWriteNothing) {
  testing::copy_media_fixture(testing::Media::audio_only, workspace_.path("media"), "voice.m4a");
  testing::write_file(artifact("taken.srt"), "kept");
  // Each change is applied to a valid transcript and request, so a row holds the single reason for
  // its refusal.
  const struct {
    const char* name;
    std::function<void(ExportSubtitlesArgs&)> change;
    std::string message;
  } cases[] = {
      {"a last word 0.0011 s past the source", [&](ExportSubtitlesArgs&) { write_transcript(duration_ + 0.0011); },
       "transcript extends beyond the source duration"},
      {"zero words per cue", [](ExportSubtitlesArgs& a) { a.words_per_cue = Usize(0); },
       "words_per_cue must be from 1 to 12"},
      {"thirteen words per cue", [](ExportSubtitlesArgs& a) { a.words_per_cue = Usize(13); },
       "words_per_cue must be from 1 to 12"},
      {"a .vtt name for SubRip", [](ExportSubtitlesArgs& a) { a.output_name = "talk.vtt"; },
       "output_name must end with .srt"},
      {"a taken artifact name", [](ExportSubtitlesArgs& a) { a.output_name = "taken.srt"; },
       "artifact already exists; choose a new output_name: taken.srt"},
      {"an unsafe name", [](ExportSubtitlesArgs& a) { a.output_name = "../talk.srt"; },
       "output_name must be a safe filename using letters, numbers, dash, underscore, or dot"},
      {"a transcript of an audio file",
       [&](ExportSubtitlesArgs&) { write_transcript(1.75, "media/voice.m4a"); },
       "unsupported video extension for: media/voice.m4a"},
      {"a filler-detection transcript",
       [&](ExportSubtitlesArgs&) {
         Json document = Json::parse(testing::read_file(workspace_.path("t.json")));
         document["filler_detection"] = {{"profile_version", "filler_detection_v1"},
                                         {"prompt", "p"},
                                         {"warning", "w"},
                                         {"candidates", Json::array()}};
         workspace_.write("t.json", to_pretty_json(document));
       },
       "filler_detection transcripts are analysis-only; use a standard transcript for captions, subtitles, "
       "corrections or clip proposals"},
      {"a cue that collapses is named by its number, not its word",
       [&](ExportSubtitlesArgs& a) {
         // Two words per cue put a and b in cue 1 and c in cue 2. The times 1.0001 and 1.0004 both
         // round to 1000 ms, which leaves no length, and the message says 2 although c is word 3.
         a.words_per_cue = Usize(2);
         workspace_.write("t.json", transcript_text("media/talk.mp4", {document_word(1, "a", 0.0, 0.5),
                                                                       document_word(2, "b", 0.5, 1.0),
                                                                       document_word(3, "c", 1.0001, 1.0004)}));
       },
       "cue 2 collapses at millisecond precision"},
  };
  // Listed after taken.srt is in place, so that file belongs to the expected state.
  const auto artifacts_before = testing::artifact_names(engine_.context().artifacts_dir);
  for (const auto& c : cases) {
    // Undoes what the previous row did to t.json; without it one bad transcript would spoil the
    // rows after it.
    write_transcript(1.75);
    auto args = request(SubtitleFormat::srt, "talk.srt");
    c.change(args);
    const auto result = run_export(args);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error().single_line(), c.message) << c.name;
    EXPECT_EQ(testing::artifact_names(engine_.context().artifacts_dir), artifacts_before) << c.name;
    EXPECT_EQ(testing::file_names(workspace_.path("media")), (std::set<std::string>{"talk.mp4", "voice.m4a"}))
        << c.name;
  }
  EXPECT_EQ(testing::read_file(artifact("taken.srt")), "kept");
}

TEST_F(SubtitleExportTest, AnEntryBesideTheSourceIsRefusedWithItsFullPathBeforeAnythingIsWritten) {
  write_transcript(1.75);
  workspace_.write("media/talk.srt", "mine");
  // A link to a missing target: fs::exists follows links and would report nothing here, so the
  // export has to notice the entry itself to refuse the name.
  fs::create_symlink(workspace_.path("media/nowhere"), workspace_.path("media/dangling.srt"));
  for (const char* name : {"talk.srt", "dangling.srt"}) {
    const auto result = run_export(request(SubtitleFormat::srt, name));
    ASSERT_FALSE(result.ok()) << name;
    EXPECT_EQ(result.error().single_line(),
              "subtitle export already exists: " + workspace_.path("media").string() + "/" + name);
    // With no artifact left either, the name beside the source must have been checked before the
    // first write.
    EXPECT_FALSE(fs::exists(artifact(name))) << name;
  }
  EXPECT_EQ(testing::read_file(workspace_.path("media/talk.srt")), "mine");
  // Writing through the link would have created its target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(workspace_.path("media/nowhere"))));

  // Without the copy, the same name is free to use.
  auto args = request(SubtitleFormat::srt, "talk.srt");
  args.export_beside_source = false;
  ASSERT_TRUE(run_export(args).ok());
  EXPECT_EQ(testing::read_file(workspace_.path("media/talk.srt")), "mine");
}

TEST_F(SubtitleExportTest, ASourceInTheArtifactsFolderGetsOneFile) {
  fs::copy_file(workspace_.path("media/talk.mp4"), artifact("talk.mp4"));
  // The folder beside this source is the artifacts folder, so the artifact and the copy share one
  // path. Handled as two files, the second would find its name taken by the first.
  write_transcript(1.75, ".marlet/artifacts/talk.mp4");
  const auto result = run_export(request(SubtitleFormat::vtt, "talk.vtt"));
  ASSERT_TRUE(result.ok()) << result.error().single_line();
  EXPECT_EQ((*result)["export_path"], ".marlet/artifacts/talk.vtt");
  EXPECT_EQ((*result)["output_path"], ".marlet/artifacts/talk.vtt");
  expect_cue_times(artifact("talk.vtt"), {{0.0, 0.5}, {0.5, 0.5}, {1.25, 0.5}});
}

}  // namespace
}  // namespace zuvo
