// The cleanup's reports: keys in order, texts and counts in their JSON forms.
#include "video/cleanup_workflow/cleanup_report.h"

#include <gtest/gtest.h>

namespace zuvo {
namespace {

// OrderedJson keeps the order in which keys were added, so comparing this list checks the order of
// the keys as well as their names.
std::vector<std::string> keys_of(const OrderedJson& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

// Gives the report one selected and one unselected event, and one passed and one failed check, so
// both forms of each appear in the output. Fields not set here keep their defaults.
CleanupResult sample_result() {
  CleanupResult result;
  result.input_path = "clip.mov";
  result.edit_prompt = "tighten it";
  // The values alternate, so two neighbouring switches written in the wrong order would show.
  result.policy = {false, true, false, true};
  result.crossfade_frames = 3;
  result.crossfade_seconds = 0.12;
  result.crossfade_count = 1;
  result.detected_events = {{make_cleanup_event(CleanupEventKind::silence, std::nullopt, 1.15, 1.65), true},
                            {make_cleanup_event(CleanupEventKind::filler, "um", 2.0, 2.12), false}};
  result.removals = {make_cleanup_event(CleanupEventKind::silence, std::nullopt, 1.15, 1.65)};
  result.kept_ranges = {{0, 1.15}, {1.65, 5}};
  result.checks = {{CleanupCheckKind::selected_events_covered, true, {}},
                   {CleanupCheckKind::rendered_boundary_words, false, {"lost 'so'", "lost 'and'"}}};
  return result;
}

TEST(CleanupReportTest, CleanupReportKeysAndForms) {
  const OrderedJson report = write_cleanup_report(sample_result());
  // Fields that were never set still have their keys; rotation, for one, is written as null below.
  EXPECT_EQ(keys_of(report),
            (std::vector<std::string>{
                "filler_analysis", "acceleration", "encoder", "input_path", "output_path", "transcript_path",
                "report_path", "verification_transcript_path", "edit_prompt", "policy", "input_duration_seconds",
                "output_duration_seconds", "removed_seconds", "filler_removal_count", "non_speech_removal_count",
                "false_start_removal_count", "shortened_silence_count", "crossfade_count", "crossfade_frames",
                "crossfade_seconds", "retained_silence_seconds", "rotation", "detected_events", "removals",
                "kept_ranges", "validation"}));
  EXPECT_EQ(report["filler_analysis"].dump(), R"({"status":"not_requested"})");
  EXPECT_EQ(report["policy"].dump(),
            R"({"remove_fillers":false,"remove_non_speech_events":true,"remove_false_starts":false,)"
            R"("shorten_long_silences":true})");
  // Counts and frames are written as integers, so the text is 3 and not 3.0.
  EXPECT_EQ(report["crossfade_frames"].dump(), "3");
  EXPECT_EQ(report["crossfade_count"].dump(), "1");
  EXPECT_EQ(report["rotation"].dump(), "null");
  // The durations are expected as dumped subtractions because they carry rounding: 2.12 - 2.0 is
  // not the double nearest to 0.12, so a literal 0.12 would not match.
  EXPECT_EQ(report["detected_events"].dump(),
            R"([{"kind":"silence","text":null,"start_seconds":1.15,"end_seconds":1.65,"duration_seconds":)" +
                OrderedJson(1.65 - 1.15).dump() +
                R"(,"selected_for_removal":true},{"kind":"filler","text":"um","start_seconds":2.0,)"
                R"("end_seconds":2.12,"duration_seconds":)" +
                OrderedJson(2.12 - 2.0).dump() + R"(,"selected_for_removal":false}])");
  // A removal has the five keys of a plain event. The selected_for_removal key belongs to detected
  // events, since what stands in this list has already been chosen.
  EXPECT_EQ(report["removals"][0].size(), 5u);
  EXPECT_EQ(report["kept_ranges"].dump(),
            R"([{"start_seconds":0.0,"end_seconds":1.15},{"start_seconds":1.65,"end_seconds":5.0}])");
  // One failed check is enough to turn the status to needs_review, although the other passed.
  EXPECT_EQ(report["validation"].dump(),
            R"({"status":"needs_review","checks":[{"kind":"selected_events_covered","passed":true,"details":[]},)"
            R"({"kind":"rendered_boundary_words","passed":false,"details":["lost 'so'","lost 'and'"]}]})");
}

// The plan report has no output path, encoder or output duration, as it describes cuts that are
// not rendered yet.
TEST(CleanupReportTest, PlanReportAndFillerStates) {
  CleanupPlanReport plan;
  plan.filler_analysis = FillerUnsupportedLanguage{"en-US"};
  const OrderedJson report = write_cleanup_plan_report(plan);
  EXPECT_EQ(keys_of(report),
            (std::vector<std::string>{"filler_analysis", "input_path", "transcript_path", "report_path",
                                      "edit_prompt", "policy", "detected_events", "removals", "kept_ranges",
                                      "validation"}));
  EXPECT_EQ(report["filler_analysis"].dump(), R"({"status":"unsupported_language","language":"en-US"})");
  // An empty list of checks counts as passed.
  EXPECT_EQ(report["validation"].dump(), R"({"status":"passed","checks":[]})");

  OrderedJson completed = OrderedJson::object();
  // Adds its own key to the object it is given instead of returning a value, so the caller decides
  // where in the report it stands.
  write_filler_analysis(completed, FillerAnalysisCompleted{"artifacts/a.json", FillerDetection{}});
  EXPECT_EQ(keys_of(completed["filler_analysis"]),
            (std::vector<std::string>{"status", "transcript_path", "detection"}));
}

TEST(CleanupReportTest, GenericValuesAndJoinedDetails) {
  const auto event = make_cleanup_event(CleanupEventKind::non_speech_event, std::nullopt, 1, 1.5);
  // The generic value sorts its keys by name, unlike the ordered reports above.
  EXPECT_EQ(cleanup_event_to_value(event).dump(),
            R"({"duration_seconds":0.5,"end_seconds":1.5,"kind":"non_speech_event","start_seconds":1.0,"text":null})");
  // The optional second argument adds the selected_for_removal key; the call without it leaves the
  // key out.
  EXPECT_EQ(cleanup_event_to_value(event, false)["selected_for_removal"], false);
  EXPECT_EQ(cleanup_validation_to_value(sample_result().checks)["status"], "needs_review");

  const std::vector<CleanupCheck> checks = {{CleanupCheckKind::selected_events_covered, false, {"a", "b"}},
                                            {CleanupCheckKind::protected_word_boundaries, true, {"not shown"}},
                                            {CleanupCheckKind::filler_candidates_reviewed, false, {"c"}}};
  // Takes details from failed checks, in order, and skips those of the passed one, so "not shown"
  // must be absent.
  EXPECT_EQ(join_detail_texts(checks), "a; b; c");
}

}  // namespace
}  // namespace zuvo
