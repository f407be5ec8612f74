/*
 * Runs the CapCut export against real small clips in a temporary workspace and checks the package
 * it writes, the errors it gives and what is left on disk. A fixture lays down a clean video, a
 * styled reference and a caption report that agree with each other; a test then changes one of
 * them, or the request, and runs the export through the test engine. The package is built first in
 * the artifacts folder and then copied beside the clean video, so tests look at both places.
 * Source stamps can be replaced by a function, which lets a test imitate a file changing in the
 * middle of a copy.
 */
#include "video/capcut/capcut_export.h"

#include <functional>

#include <gtest/gtest.h>

#include "support/artifact_listing.h"
#include "support/media_fixtures.h"
#include "support/subtitle_reading.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "video/capcut/capcut_package_texts.h"
#include "video/capcut/handoff_checks.h"
#include "video/workspace/source_stamp.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;
using testing::file_names;
using testing::read_file;

// A silent H.264 clip at 100 fps, so that durations can differ by exactly 0.05 or 0.06 s.
fs::path handoff_clip(const std::string& size, const std::string& duration) {
  // A frame lasts 0.01 s at this rate, so 2.05 s is exactly 205 frames and 2.06 s is 206. Size and
  // duration are both in the file name, which keeps the cached clips apart.
  return testing::cached_fixture(
      {"capcut-" + size + "-" + duration + ".mp4",
       {"-f", "lavfi", "-i", "color=c=navy:size=" + size + ":rate=100:duration=" + duration, "-c:v", "libx264",
        "-preset", "ultrafast", "-pix_fmt", "yuv420p"}});
}

// Two cues of one group with the highlight moving on (one SubRip cue), then a cue of its own.
Json words_layer(const std::string& name) {
  // The first cue has two blanks between its words and the second has one, yet they must still
  // merge, so the export has to even out blanks before comparing or printing text. The last cue
  // carries characters that need escaping in SubRip and has no active word at all.
  return {{"transcript_path", nullptr},
          {"style_path", nullptr},
          {"name", name},
          {"cues",
           {{{"active_word_index", 0}, {"start_seconds", 0.0}, {"end_seconds", 0.5}, {"text", "hello  there"}},
            {{"active_word_index", 1}, {"start_seconds", 0.5}, {"end_seconds", 1.0}, {"text", "hello there"}},
            {{"start_seconds", 1.2}, {"end_seconds", 1.8}, {"text", "bye & <go>"}}}},
          {"transcribe", false},
          {"words_per_cue", nullptr},
          {"style", {{"highlight_color", "#FFD400"}, {"uppercase", true}}},
          {"typing_seconds", nullptr}};
}

Json title_layer() {
  return {{"name", "title"},
          {"cues", {{{"start_seconds", 0.0}, {"end_seconds", 1.0}, {"text", "Intro"}}}},
          {"typing_seconds", 0.5}};
}

// A caption report as the render writes it, with members the export does not read.
Json handoff_report_value() {
  // Width and height describe the styled reference, 320x180, and not the 640x360 clean video. The
  // upper-case extension of the input path is deliberate: it has to pass the check for .mp4 or
  // .mov.
  return {{"playback_speed", 1.0},
          {"acceleration", {{"inputs", Json::array()}}},
          {"input_path", "media/talk.MP4"},
          {"output_path", "renders/styled.mp4"},
          {"creative_prompt", "Bold words, a typed title"},
          {"cues", Json::array()},
          {"layers", {words_layer("words"), title_layer()}},
          {"bottom_gradient", {{"height_fraction", 0.2}, {"opacity", 0.25}, {"curve_exponent", nullptr}}},
          {"canvas", nullptr},
          {"width", 320},
          {"height", 180},
          {"input_duration_seconds", 2.0},
          {"output_duration_seconds", 2.0}};
}

// The cues at 0.0-0.5 s and 0.5-1.0 s become one cue of 0.0-1.0 s, so three report cues give a
// subtitle count of 2. Upper case comes from the layer's style and is applied to the words, not to
// the escapes, which stay as &amp; and &lt;.
constexpr const char* kExpectedSubRip =
    "1\n00:00:00,000 --> 00:00:01,000\nHELLO THERE\n\n"
    "2\n00:00:01,200 --> 00:00:01,800\nBYE &amp; &lt;GO&gt;\n\n";

// Gives each test its own workspace holding a set of inputs that exports successfully, so a test
// only has to state what it changes.
class CapcutExportTest : public ::testing::Test {
 protected:
  CapcutExportTest() : engine_(workspace_.root()) {
    // The two clips differ in size but share the 16:9 shape and the 2 s length, which is what the
    // export compares between them.
    testing::copy_fixture_file(handoff_clip("640x360", "2"), workspace_.path("media"), "talk.MP4");
    testing::copy_fixture_file(handoff_clip("320x180", "2"), workspace_.path("renders"), "styled.mp4");
    write_report(handoff_report_value());
  }

  // Replaces the report at the path that request() names, so the last call before run_export
  // decides what is read.
  void write_report(const Json& report) const { workspace_.write("report.json", to_pretty_json(report)); }

  // The destination directory is left unset, which puts the second copy of the package in the
  // clean video's folder.
  static ExportCapcutArgs request(std::string output_name) {
    ExportCapcutArgs args;
    args.caption_report_path = "report.json";
    args.caption_layer_name = "words";
    args.output_name = std::move(output_name);
    return args;
  }

  // Runs the export to its end on the test engine. Tests that pass no stamp function get the real
  // one.
  Result<Json> run_export(const ExportCapcutArgs& args, const SourceStampFunction& stamp = compute_source_stamp) {
    return engine_.run(export_capcut_package(engine_.context(), args, stamp));
  }

  fs::path artifacts() const { return engine_.context().artifacts_dir; }

  // The workspace must stay declared before the engine: members are built in this order, and the
  // engine's constructor takes the workspace's root. They are also destroyed in reverse, so the
  // engine goes first.
  testing::TempWorkspace workspace_;
  testing::TestEngine engine_;
};

// A set, because a folder listing has no order of its own. The order of the files is checked
// separately in the result and the manifest.
const std::set<std::string> kPackageFiles = {"IMPORT-IN-CAPCUT.md", "captions.srt",     "clean-video.mp4",
                                             "manifest.json",       "style-reference.json", "styled-reference.mp4"};

TEST_F(CapcutExportTest, WritesTheCanonicalPackageAndItsCopyBesideTheCleanVideo) {
  const auto exported = run_export(request("talk_capcut"));
  ASSERT_TRUE(exported.ok()) << exported.error().single_line();
  // The manifest comes last in this list, while the manifest's own list, checked further down,
  // leaves itself out. Both paths are relative to the workspace.
  EXPECT_EQ(*exported, Json::parse(R"({
    "canonical_package_path": ".marlet/artifacts/talk_capcut",
    "capcut_import_verified": false,
    "duration_seconds": 2.0,
    "files": ["clean-video.mp4", "styled-reference.mp4", "captions.srt", "style-reference.json",
              "IMPORT-IN-CAPCUT.md", "manifest.json"],
    "native_capcut_project": false,
    "package_path": "media/talk_capcut",
    "source_unchanged": true,
    "subtitle_cue_count": 2
  })"));

  const fs::path canonical = artifacts() / "talk_capcut";
  const fs::path beside = workspace_.path("media/talk_capcut");
  ASSERT_EQ(file_names(canonical), kPackageFiles);
  ASSERT_EQ(file_names(beside), kPackageFiles);
  const std::string clean = read_file(workspace_.path("media/talk.MP4"));
  const std::string styled = read_file(workspace_.path("renders/styled.mp4"));
  EXPECT_EQ(read_file(canonical / "clean-video.mp4"), clean);
  EXPECT_EQ(read_file(canonical / "styled-reference.mp4"), styled);
  // The folder beside the video must match the canonical one byte for byte, so the checks below
  // need to read only the canonical copy.
  for (const auto& name : kPackageFiles) EXPECT_EQ(read_file(beside / name), read_file(canonical / name)) << name;

  EXPECT_EQ(read_file(canonical / "captions.srt"), kExpectedSubRip);
  // FFprobe reads the subtitles back as an independent check that the text is valid SubRip. The
  // second cue's length is 1.8 - 1.2 = 0.6 s, and the tolerance is half a microsecond.
  const auto packets = testing::ffprobe_subtitle_packets(canonical / "captions.srt");
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_NEAR(packets[0].start_seconds, 0.0, 5e-7);
  EXPECT_NEAR(packets[0].duration_seconds, 1.0, 5e-7);
  EXPECT_NEAR(packets[1].start_seconds, 1.2, 5e-7);
  EXPECT_NEAR(packets[1].duration_seconds, 0.6, 5e-7);

  // Compared as text and not as parsed JSON, so key order, indentation and the missing final line
  // break are all fixed. The byte counts are taken from the source videos, which the copies have
  // already been shown to equal.
  EXPECT_EQ(read_file(canonical / "manifest.json"), R"({
  "capcut_import_verified": false,
  "caption_report_path": "report.json",
  "clean_video_bytes": )" + std::to_string(clean.size()) + R"(,
  "duration_seconds": 2.0,
  "files": [
    "clean-video.mp4",
    "styled-reference.mp4",
    "captions.srt",
    "style-reference.json",
    "IMPORT-IN-CAPCUT.md"
  ],
  "native_capcut_project": false,
  "reference_path": "renders/styled.mp4",
  "schema_version": 1,
  "selected_caption_layer": "words",
  "source_path": "media/talk.MP4",
  "status": "complete",
  "styled_reference_bytes": )" + std::to_string(styled.size()) + R"(,
  "subtitle_cue_count": 2
})");

  // Pretty, keys in byte order, no final line break: the generic form printed again gives the same text.
  const std::string style_text = read_file(canonical / "style-reference.json");
  const Json style = Json::parse(style_text);
  EXPECT_EQ(to_pretty_json(style), style_text);
  EXPECT_EQ(style["bottom_gradient"], Json::parse(R"({"curve_exponent":null,"height_fraction":0.2,"opacity":0.25})"));
  EXPECT_EQ(style["canvas"], nullptr);
  EXPECT_EQ(style["creative_prompt"], "Bold words, a typed title");
  // Both layers are kept in the style reference, including the typed title that could not be
  // exported as subtitles; the selected layer is only named. Null settings stay as null and are
  // not dropped.
  ASSERT_EQ(style["layers"].size(), 2u);
  EXPECT_EQ(style["layers"][0]["name"], "words");
  EXPECT_EQ(style["layers"][0]["style"]["highlight_color"], "#FFD400");
  EXPECT_EQ(style["layers"][0]["style"]["uppercase"], true);
  EXPECT_EQ(style["layers"][0]["typing_seconds"], nullptr);
  EXPECT_EQ(style["layers"][1]["name"], "title");
  EXPECT_EQ(style["layers"][1]["typing_seconds"], 0.5);
  EXPECT_EQ(style["note"],
            "Reference settings, not CapCut-native style values. Fonts, gradient, highlights, headlines and "
            "animations are not applied by SRT import.");
  EXPECT_EQ(style["reference_width"], 320);
  EXPECT_EQ(style["reference_height"], 180);
  EXPECT_EQ(style["selected_caption_layer"], "words");

  // The expected text comes from the same function the export uses, so this checks the values
  // passed to it, such as the reference's size and the count of 2, and not the wording.
  EXPECT_EQ(read_file(canonical / "IMPORT-IN-CAPCUT.md"),
            capcut_import_instructions({.clean_video_file = "clean-video.mp4",
                                        .styled_reference_file = "styled-reference.mp4",
                                        .reference_width = 320,
                                        .reference_height = 180,
                                        .caption_layer_name = "words",
                                        .subtitle_cue_count = 2}));
}

// Each refusal leaves the workspace as it was.
TEST_F(CapcutExportTest, RefusalsInTheirOrderWriteNothing) {
  testing::copy_fixture_file(handoff_clip("320x180", "2.05"), workspace_.path("renders"), "longer5.mp4");
  testing::copy_fixture_file(handoff_clip("320x180", "2.06"), workspace_.path("renders"), "longer6.mp4");
  testing::copy_fixture_file(handoff_clip("180x320", "2"), workspace_.path("renders"), "portrait.mp4");
  testing::copy_fixture_file(handoff_clip("640x360", "2"), workspace_.path("media"), "talk.mkv");
  // A link whose target is missing looks absent to a check that follows links, so this case needs
  // the name itself to be looked up. It takes the place of the package beside the video, and the
  // folder made next takes the canonical place.
  fs::create_symlink(workspace_.path("media/nowhere"), workspace_.path("media/dangling"));
  fs::create_directory(artifacts() / "taken");
  // Starts from a fresh valid report for each case, so changes do not add up and a refusal has one
  // cause.
  const auto with = [](std::function<void(Json&)> change) {
    Json report = handoff_report_value();
    change(report);
    return report;
  };
  // The name is captured by copy because the returned function outlives this call's parameter.
  const auto named = [](std::string name) {
    return [name](ExportCapcutArgs& args) { args.output_name = name; };
  };
  const auto keep = [](ExportCapcutArgs&) {};
  const std::string invalid = "invalid Zuvo JSON document: ";
  const std::string mismatch(kHandoffMediaMismatch);

  // The clean video's probe with the listing of its end beside it, then the reference's.
  constexpr std::size_t kBothProbed = 3;
  // The probe count shows how far the export got. Cases with 0 are decided from the request, the
  // report and the paths alone, before any media is examined; the layer, destination and
  // existing-folder checks come after both videos have been probed. Moving a check across that
  // line changes its count here even when its message stays the same.
  const struct {
    const char* name;
    Json report;
    std::function<void(ExportCapcutArgs&)> change;
    std::string message;
    // FFprobe runs the refusal comes after.
    std::size_t probes;
  } cases[] = {
      {"a package name with a blank", handoff_report_value(), named("talk capcut"),
       "output_prefix must use only letters, numbers, dash, or underscore", 0},
      {"a report that is a JSON string", "just text", keep,
       invalid + "invalid type: string \"just text\", expected struct HandoffReport at line 1 column 11", 0},
      {"a size of the wrong type", with([](Json& r) { r["width"] = "320"; }), keep,
       invalid + "invalid type: string \"320\", expected u32 at line 63 column 16", 0},
      {"a report without its width", with([](Json& r) { r.erase("width"); }), keep,
       invalid + "missing field `width` at line 63 column 1", 0},
      {"speed 1.25", with([](Json& r) { r["playback_speed"] = 1.25; }), keep, std::string(kHandoffSpeedMismatch), 0},
      {"one file as both videos", with([](Json& r) { r["output_path"] = "media/talk.MP4"; }), keep,
       std::string(kHandoffSameFile), 0},
      {"a clean video in Matroska", with([](Json& r) { r["input_path"] = "media/talk.mkv"; }), keep,
       "output_name must end with .mp4 or .mov", 0},
      {"a reference 0.06 s longer",
       with([](Json& r) {
         // The report states the true 2.06 s, so it agrees with the reference, and what remains is
         // the 0.06 s gap to the 2 s clean video, just over the accepted 0.05 s.
         r["output_path"] = "renders/longer6.mp4";
         r["output_duration_seconds"] = 2.06;
       }),
       keep, mismatch, kBothProbed},
      {"a report size other than the reference's", with([](Json& r) { r["width"] = 640; }), keep, mismatch, kBothProbed},
      {"a portrait reference",
       with([](Json& r) {
         // The report gives the portrait clip's real size, so the size comparison passes and the
         // refusal comes from the shape: 9:16 against the clean video's 16:9.
         r["output_path"] = "renders/portrait.mp4";
         r["width"] = 180;
         r["height"] = 320;
       }),
       keep, std::string(kHandoffAspectMismatch), kBothProbed},
      {"two layers named words", with([](Json& r) { r["layers"].push_back(words_layer("words")); }), keep,
       std::string(kHandoffLayerNotUnique), kBothProbed},
      {"Words for words",
       with([](Json& r) { r["layers"] = Json::array({words_layer("Words"), title_layer()}); }), keep,
       std::string(kHandoffLayerNotUnique), kBothProbed},
      {"a typing layer", handoff_report_value(), [](ExportCapcutArgs& args) { args.caption_layer_name = "title"; },
       "select a non-typing caption layer with 1..500 cues", kBothProbed},
      {"a destination that does not exist", handoff_report_value(),
       [](ExportCapcutArgs& args) { args.destination_directory = "exports"; }, std::string(kDestinationNotDirectory),
       kBothProbed},
      {"a destination that is a file", handoff_report_value(),
       [](ExportCapcutArgs& args) { args.destination_directory = "report.json"; },
       std::string(kDestinationNotDirectory), kBothProbed},
      {"a dangling link at the package name", handoff_report_value(), named("dangling"),
       std::string(kPackageFolderExists), kBothProbed},
      {"a canonical package of that name", handoff_report_value(), named("taken"), std::string(kPackageFolderExists),
       kBothProbed},
  };
  // Taken after the extra clips, the link and the folder are in place, so any later difference was
  // made by an export.
  const auto artifacts_before = file_names(artifacts());
  const auto media_before = file_names(workspace_.path("media"));
  for (const auto& c : cases) {
    write_report(c.report);
    ExportCapcutArgs args = request("talk_capcut");
    c.change(args);
    // The engine's counter keeps growing over the whole loop, so each case is measured as a
    // difference.
    const std::size_t probes_before = engine_.stage_runs(PerformanceStage::inspect);
    const auto exported = run_export(args);
    // Stops the test at once, since an export that succeeded would leave a package behind and
    // spoil the listings compared by the later cases.
    ASSERT_FALSE(exported.ok()) << c.name;
    EXPECT_EQ(exported.error().single_line(), c.message) << c.name;
    EXPECT_EQ(engine_.stage_runs(PerformanceStage::inspect) - probes_before, c.probes) << c.name;
    EXPECT_EQ(file_names(artifacts()), artifacts_before) << c.name;
    EXPECT_EQ(file_names(workspace_.path("media")), media_before) << c.name;
  }
}

TEST_F(CapcutExportTest, AReportOver32MiBIsRefusedUnread) {
  const fs::path report = workspace_.path("report.json");
  // One byte over 32 x 1,048,576 = 33,554,432. The file is padded with zero bytes, which are not
  // valid JSON, so getting the size message and not a parse error shows that the size is checked
  // first.
  fs::resize_file(report, 33554433);
  const auto exported = run_export(request("talk_capcut"));
  ASSERT_FALSE(exported.ok());
  EXPECT_EQ(exported.error().single_line(), "JSON exceeds 32 MiB; refusing an unbounded load");
}

TEST_F(CapcutExportTest, AReferenceFiveHundredthsLongerWithoutASpeedIsAccepted) {
  testing::copy_fixture_file(handoff_clip("320x180", "2.05"), workspace_.path("renders"), "longer5.mp4");
  Json report = handoff_report_value();
  // A report without a playback speed is accepted, whereas one that states 1.25 is refused.
  report.erase("playback_speed");
  report["output_path"] = "renders/longer5.mp4";
  // The reported duration has to follow the longer clip. The gap to the clean video is then 2.05 -
  // 2.0 = 0.05 s, which is still allowed.
  report["output_duration_seconds"] = 2.05;
  write_report(report);
  const auto exported = run_export(request("longer"));
  ASSERT_TRUE(exported.ok()) << exported.error().single_line();
  EXPECT_EQ(file_names(workspace_.path("media/longer")), kPackageFiles);
}

// A clean video that is itself an artifact: the destination is the canonical package.
TEST_F(CapcutExportTest, ACleanVideoInTheArtifactsFolderGivesOnePackage) {
  testing::copy_fixture_file(handoff_clip("640x360", "2"), artifacts(), "clean.mp4");
  Json report = handoff_report_value();
  report["input_path"] = ".marlet/artifacts/clean.mp4";
  write_report(report);
  const auto exported = run_export(request("one"));
  ASSERT_TRUE(exported.ok()) << exported.error().single_line();
  // The clean video's folder is the artifacts folder here, so both paths name the same package.
  // The export must not take the folder it has just written for an existing one and refuse it.
  EXPECT_EQ((*exported)["package_path"], ".marlet/artifacts/one");
  EXPECT_EQ((*exported)["canonical_package_path"], ".marlet/artifacts/one");
  EXPECT_EQ(file_names(artifacts() / "one"), kPackageFiles);
}

// The package written so far stays, and the error says where it is.
TEST_F(CapcutExportTest, ASourceChangedDuringACopyKeepsThePartialPackage) {
  const fs::path styled = workspace_.path("renders/styled.mp4");
  // The reference's second stamp, taken after its copy, differs from its first.
  int reference_stamps = 0;
  // The real stamp is taken first, and the counter moves only for the reference, so the clean
  // video's stamps pass through unchanged. The path comparison relies on the export passing the
  // same full path that is built above.
  const SourceStampFunction changing_reference = [&](const fs::path& path) -> Result<std::string> {
    auto stamp = compute_source_stamp(path);
    if (path == styled && stamp.ok() && ++reference_stamps == 2) return *stamp + " later";
    return stamp;
  };
  const auto exported = run_export(request("moving"), changing_reference);
  ASSERT_FALSE(exported.ok());
  const fs::path canonical = artifacts() / "moving";
  // The message is nested: the outer part names the package folder and the inner part names the
  // file whose copy was in progress.
  EXPECT_EQ(exported.error().single_line(),
            "incomplete package retained at " + canonical.string() +
                "; choose a new name after resolving the error: source changed while packaging; incomplete copy "
                "retained at " +
                (canonical / "styled-reference.mp4").string());
  // The clean video is copied before the reference, and the captions, style and manifest come
  // later, so exactly these two files exist. The folder beside the clean video is absent because
  // that copy waits for a complete canonical package.
  EXPECT_EQ(file_names(canonical), (std::set<std::string>{"clean-video.mp4", "styled-reference.mp4"}));
  EXPECT_FALSE(fs::exists(workspace_.path("media/moving")));
}

}  // namespace
}  // namespace zuvo
