// The review document's form: what its reader accepts and refuses, and the
// compact, pretty and generic texts its writers produce.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "video/audio_review/review_document.h"
#include "video/audio_review/review_samples.h"

namespace zuvo {
namespace {

using testing::bare_review;
using testing::full_review;
using testing::written;

// Pins the document format by comparing whole texts. Sample reviews are written and compared with
// the two literals below, and the full literal, parsed into a generic value and edited by small
// lambdas, goes back through the reader as text. An accepted variant is proved by writing it
// again, so a lost or altered member shows up as a text difference; a refused one is proved by its
// error message. Each edit gets its own copy of the full document, so table cases cannot influence
// one another.
constexpr std::string_view kFullCompact =
    R"({"schema_version":1,"input_path":"clip.mp4","source_sha256":"5ca1ab1e","duration_seconds":10.0,)"
    R"("events":[{"id":"inhale-1","candidate":{"start_seconds":1.0,"end_seconds":1.5,)"
    R"("evidence":"soft intake before the phrase"},"decision":"pending","sample_path":"r-inhale-1.wav",)"
    R"("sample_source_start_seconds":0.0},{"id":"inhale-2","candidate":{"start_seconds":5.0,"end_seconds":5.25,)"
    R"("evidence":"sharp breath"},"decision":"remove","sample_path":"r-inhale-2.wav",)"
    R"("sample_source_start_seconds":4.0}],"parent_review":".marlet/artifacts/first.json",)"
    R"("user_response":"cut the second","detection":{"algorithm":"acoustic-inhale-candidates-v1",)"
    R"("sensitivity":"balanced","reference_dbfs":-20.5,"threshold_dbfs":-38.0,"frames_analyzed":1250,)"
    R"("source_sha256":"5ca1ab1e","warning":"Experimental acoustic candidates."},)"
    R"("removal_intents":[{"id":"row-1","event_id":"inhale-1","label":"Inhale 1","remove":true,)"
    R"("boundary_status":"needs_boundary_validation","sample_path":"r-inhale-1.wav",)"
    R"("sample_source_start_seconds":0.0,"locator_seconds":0.75,)"
    R"("selection":{"start_seconds":1.1,"end_seconds":1.4,"context_duration_seconds":3.0}}],)"
    R"("automatic_ranges":[{"start_seconds":7.0,"end_seconds":7.5}],)"
    R"("baseline_source":{"input_path":"takes/original.mov","source_sha256":"0ddba11",)"
    R"("kept_ranges":[{"start_seconds":0.0,"end_seconds":2.0},{"start_seconds":3.0,"end_seconds":11.0}],)"
    R"("report_path":"cleanup.json"},"agent_assessment":{"model":"host-model","user_request":"remove breaths",)"
    R"("choices":[{"id":"inhale-1","decision":"pending","range":{"start_seconds":1.0,"end_seconds":1.4},)"
    R"("rationale":"listened twice","evidence_paths":["a.wav"]},{"id":"inhale-2","decision":"remove",)"
    R"("range":{"start_seconds":5.0,"end_seconds":5.25},"rationale":"clear breath","evidence_paths":[]}]}})";

// The writer leaves no member out: all twelve appear here, the unset optionals as null and the
// empty lists as []. That makes this literal the expected result for inputs that merely omit those
// members.
constexpr std::string_view kBareCompact =
    R"({"schema_version":1,"input_path":"clip.mp4","source_sha256":"5ca1ab1e","duration_seconds":2.0,)"
    R"("events":[],"parent_review":null,"user_response":null,"detection":null,"removal_intents":[],)"
    R"("automatic_ranges":[],"baseline_source":null,"agent_assessment":null})";

// The full review as a generic value: its keys come in byte order, not declaration order.
Json full_document() { return Json::parse(kFullCompact); }

// Turns the edited value back into text first, so each case passes through the reader's parsing as
// a stored document would. A generic object holds a key only once, so a document with a repeated
// key cannot be built this way and needs raw text.
Result<Review> read_json(const Json& document) { return read_review_document(document.dump()); }

// The compact comparisons cover every record type. The pretty comparison needs just one event to
// fix the rest of the layout: two spaces per level, empty lists kept on one line as [], and no
// line break after the closing brace.
TEST(ReviewDocumentFormTest, WritesEveryMemberInDeclarationOrder) {
  EXPECT_EQ(written(full_review()), kFullCompact);
  EXPECT_EQ(written(bare_review()), kBareCompact);

  Review one_event = bare_review();
  // The times 1 and 0 given here as integers land in floating-point fields, so the expected text
  // shows them as 1.0 and 0.0.
  one_event.events = {Event{"inhale-1", Candidate{1, 1.5, "soft intake"}, Decision::pending, "r-inhale-1.wav", 0}};
  EXPECT_EQ(review_json_text(one_event),
            "{\n"
            "  \"schema_version\": 1,\n"
            "  \"input_path\": \"clip.mp4\",\n"
            "  \"source_sha256\": \"5ca1ab1e\",\n"
            "  \"duration_seconds\": 2.0,\n"
            "  \"events\": [\n"
            "    {\n"
            "      \"id\": \"inhale-1\",\n"
            "      \"candidate\": {\n"
            "        \"start_seconds\": 1.0,\n"
            "        \"end_seconds\": 1.5,\n"
            "        \"evidence\": \"soft intake\"\n"
            "      },\n"
            "      \"decision\": \"pending\",\n"
            "      \"sample_path\": \"r-inhale-1.wav\",\n"
            "      \"sample_source_start_seconds\": 0.0\n"
            "    }\n"
            "  ],\n"
            "  \"parent_review\": null,\n"
            "  \"user_response\": null,\n"
            "  \"detection\": null,\n"
            "  \"removal_intents\": [],\n"
            "  \"automatic_ranges\": [],\n"
            "  \"baseline_source\": null,\n"
            "  \"agent_assessment\": null\n"
            "}");
}

// Reading is checked by writing the result again: equality with the compact literal covers all
// members at once, without comparing records field by field.
TEST(ReviewDocumentFormTest, ReadsWhatItWroteWhateverTheKeyOrder) {
  // The generic value lists keys in byte order; the reader does not mind and the writer restores the order.
  const auto read = read_json(full_document());
  // An ASSERT ends the test here on failure; an EXPECT would go on to dereference a result that
  // holds no review.
  ASSERT_TRUE(read.ok()) << read.error().message();
  EXPECT_EQ(written(*read), kFullCompact);
  const auto pretty = read_review_document(review_json_text(full_review()));
  ASSERT_TRUE(pretty.ok());
  // Pretty input ends in the same compact text, so the two layouts differ in white space alone and
  // carry the same content.
  EXPECT_EQ(written(*pretty), kFullCompact);
  // White space may follow the document.
  EXPECT_TRUE(read_review_document(std::string(kFullCompact) + " \n\t").ok());
}

// Five members are enough for a document. The test starts from those five, then adds explicit
// nulls, and expects the same bare text both times, so a missing optional and a null one cannot be
// told apart after reading.
TEST(ReviewDocumentFormTest, AbsentOptionalsAndListsReadAsNoneAndAreWrittenAsNull) {
  // The duration is the integer 2 here, yet the expected text has 2.0, since the reader converts
  // it to the floating-point field.
  const Json required_only = {{"schema_version", 1},
                              {"input_path", "clip.mp4"},
                              {"source_sha256", "5ca1ab1e"},
                              {"duration_seconds", 2},
                              {"events", Json::array()}};
  const auto absent = read_json(required_only);
  ASSERT_TRUE(absent.ok()) << absent.error().message();
  // The two absent lists, removal_intents and automatic_ranges, come back as [] and not as null.
  EXPECT_EQ(written(*absent), kBareCompact);

  Json nulls = required_only;
  // The two lists that may be absent are not in this loop on purpose: they accept being left out
  // but refuse null, as the first cases of ReaderRefusals show.
  for (const char* key : {"parent_review", "user_response", "detection", "baseline_source", "agent_assessment"}) {
    nulls[key] = nullptr;
  }
  const auto null_read = read_json(nulls);
  ASSERT_TRUE(null_read.ok()) << null_read.error().message();
  EXPECT_EQ(written(*null_read), kBareCompact);

  // Optional members inside records: a missing locator, selection or range is none and written as null.
  Json inner = full_document();
  // All three members have values in the full sample (locator 0.75, selection from 1.1 to 1.4,
  // range from 1.0 to 1.4), so the nulls checked below can only come from these edits.
  inner["removal_intents"][0].erase("locator_seconds");
  inner["removal_intents"][0]["selection"] = nullptr;
  inner["agent_assessment"]["choices"][0].erase("range");
  const auto inner_read = read_json(inner);
  ASSERT_TRUE(inner_read.ok()) << inner_read.error().message();
  // The ordered value keeps declaration order, so the choice can be compared as text further down,
  // with range still between decision and rationale although the input lacked it.
  const OrderedJson rewritten = write_record(*inner_read);
  EXPECT_EQ(rewritten["removal_intents"][0]["locator_seconds"], nullptr);
  EXPECT_EQ(rewritten["removal_intents"][0]["selection"], nullptr);
  EXPECT_EQ(to_compact_json(rewritten["agent_assessment"]["choices"][0]),
            R"({"id":"inhale-1","decision":"pending","range":null,"rationale":"listened twice",)"
            R"("evidence_paths":["a.wav"]})");
}

// Each variant must be written back as exactly the full compact text. The reader therefore has to
// normalise the alternative form and not just tolerate it.
TEST(ReviewDocumentFormTest, ReaderAcceptsTheOtherFormsOfTheSameReview) {
  // The form text names the case in failure messages, and change edits a fresh copy of the full
  // document in place.
  const struct {
    const char* form;
    std::function<void(Json&)> change;
  } cases[] = {
      {"keys the records do not define, at every level",
       [](Json& d) {
         // Undefined keys are dropped on reading and do not reappear when the review is written.
         // The selection and the agent choices are not in this list because those two records
         // refuse unknown keys.
         d["note"] = 1;
         d["events"][0]["note"] = "x";
         d["events"][0]["candidate"]["note"] = "x";
         d["removal_intents"][0]["note"] = "x";
         d["detection"]["note"] = "x";
         d["baseline_source"]["note"] = "x";
         d["baseline_source"]["kept_ranges"][0]["note"] = "x";
         d["agent_assessment"]["note"] = "x";
       }},
      {"integers where floats are declared",
       [](Json& d) {
         // An integer is accepted for a floating-point member and loses its integer form: 10 is
         // written back as 10.0, and 5 as 5.0.
         d["duration_seconds"] = 10;
         d["events"][1]["candidate"]["start_seconds"] = 5;
       }},
      {"enumerations as one-key objects",
       [](Json& d) {
         // The variant name is the object's single key and its value is null; this reads the same
         // as the plain string "remove".
         d["events"][1]["decision"] = {{"remove", nullptr}};
         d["detection"]["sensitivity"] = {{"balanced", nullptr}};
       }},
      {"records as arrays of their fields",
       [](Json& d) {
         // Position stands in for the key, so the order must be that of the declaration: start,
         // end, evidence. Reordering the record's fields would change what such an array means.
         d["events"][0]["candidate"] = Json::array({1, 1.5, "soft intake before the phrase"});
         // The array form nests: the event is an array whose second element is the candidate,
         // itself an array. The integer 4 at the end becomes the sample start 4.0.
         d["events"][1] = Json::parse(R"(["inhale-2", [5, 5.25, "sharp breath"], "remove", "r-inhale-2.wav", 4])");
         d["removal_intents"][0]["selection"] = Json::array({1.1, 1.4, 3});
         // The third element is the optional range in array form, so [5, 5.25] has to read as a
         // present range from 5.0 to 5.25.
         d["agent_assessment"]["choices"][1] = Json::parse(R"(["inhale-2", "remove", [5, 5.25], "clear breath", []])");
         // Numbers follow the type of the field at their position: -38 becomes the threshold
         // -38.0, while 1250 stays an integer because frames_analyzed is a count.
         d["detection"] = Json::parse(R"(["acoustic-inhale-candidates-v1", "balanced", -20.5, -38, 1250,
                                          "5ca1ab1e", "Experimental acoustic candidates."])");
       }},
  };
  for (const auto& c : cases) {
    Json document = full_document();
    c.change(document);
    const auto read = read_json(document);
    ASSERT_TRUE(read.ok()) << c.form << ": " << read.error().message();
    EXPECT_EQ(written(*read), kFullCompact) << c.form;
  }

  // The whole document as an array of its twelve members.
  const auto positional =
      read_review_document(R"([1, "clip.mp4", "5ca1ab1e", 2, [], null, null, null, [], [], null, null])");
  // Elements six to eight are the nulls for parent_review, user_response and detection, then come
  // the two empty lists, then nulls for baseline_source and agent_assessment. One element out of
  // place would put a null where a list is required.
  ASSERT_TRUE(positional.ok()) << positional.error().message();
  EXPECT_EQ(written(*positional), kBareCompact);
}

// Each case makes one edit to a document that otherwise reads, so the message belongs to that
// edit. Whole messages are compared, which makes their wording part of what the reader must keep,
// including the list of allowed names for unknown variants and fields.
TEST(ReviewDocumentFormTest, ReaderRefusals) {
  const struct {
    const char* what;
    std::function<void(Json&)> change;
    const char* message;
  } cases[] = {
      {"null list that defaults to empty", [](Json& d) { d["removal_intents"] = nullptr; },
       "invalid type: null, expected a sequence"},
      {"null automatic ranges", [](Json& d) { d["automatic_ranges"] = nullptr; },
       "invalid type: null, expected a sequence"},
      {"version above a byte", [](Json& d) { d["schema_version"] = 256; }, "invalid value: integer `256`, expected u8"},
      {"negative version", [](Json& d) { d["schema_version"] = -1; }, "invalid value: integer `-1`, expected u8"},
      {"missing binding", [](Json& d) { d.erase("source_sha256"); }, "missing field `source_sha256`"},
      {"duration written from a number that was not finite", [](Json& d) { d["duration_seconds"] = nullptr; },
       "invalid type: null, expected f64"},
      {"event that is no object", [](Json& d) { d["events"][0] = 3; },
       "invalid type: integer `3`, expected struct Event"},
      {"event without decision", [](Json& d) { d["events"][0].erase("decision"); }, "missing field `decision`"},
      {"two events with one id", [](Json& d) { d["events"][1]["id"] = "inhale-1"; },
       "review has a duplicate event ID: inhale-1"},
      {"decision with a capital", [](Json& d) { d["events"][0]["decision"] = "Keep"; },
       "unknown variant `Keep`, expected one of `pending`, `keep`, `remove`"},
      {"text for a time", [](Json& d) { d["events"][0]["candidate"]["start_seconds"] = "1"; },
       "invalid type: string \"1\", expected f64"},
      {"unknown sensitivity", [](Json& d) { d["detection"]["sensitivity"] = "aggressive"; },
       "unknown variant `aggressive`, expected `conservative` or `balanced`"},
      {"fractional frame count", [](Json& d) { d["detection"]["frames_analyzed"] = 1.5; },
       "invalid type: floating point `1.5`, expected u64"},
      {"negative frame count", [](Json& d) { d["detection"]["frames_analyzed"] = -1; },
       "invalid value: integer `-1`, expected u64"},
      {"selection with a fourth key", [](Json& d) { d["removal_intents"][0]["selection"]["note"] = "x"; },
       "unknown field `note`, expected one of `start_seconds`, `end_seconds`, `context_duration_seconds`"},
      {"baseline without report", [](Json& d) { d["baseline_source"].erase("report_path"); },
       "missing field `report_path`"},
      {"assessment without choices", [](Json& d) { d["agent_assessment"].erase("choices"); },
       "missing field `choices`"},
      {"agent choice with an extra key", [](Json& d) { d["agent_assessment"]["choices"][0]["confidence"] = 0.9; },
       "unknown field `confidence`, expected one of `id`, `decision`, `range`, `rationale`, `evidence_paths`"},
      {"agent choice without rationale", [](Json& d) { d["agent_assessment"]["choices"][0].erase("rationale"); },
       "missing field `rationale`"},
      {"agent choice range that is no range", [](Json& d) { d["agent_assessment"]["choices"][0]["range"] = "soon"; },
       "invalid type: string \"soon\", expected struct ClipRange"},
      {"short positional candidate",
       [](Json& d) {
         // Two elements for a record of three: the message gives the length found, 2, and the
         // length needed, 3. Missing trailing elements are not filled in.
         d["events"][0]["candidate"] = Json::array({1, 2});
       },
       "invalid length 2, expected struct Candidate with 3 elements"},
  };
  for (const auto& c : cases) {
    Json document = full_document();
    c.change(document);
    const auto read = read_json(document);
    // The message can only be read from a failed result, so an accepted document ends the test
    // here, with the case named.
    ASSERT_FALSE(read.ok()) << c.what;
    EXPECT_EQ(read.error().message(), c.message) << c.what;
  }

  // Refused in the text itself, before any record is read.
  const auto duplicate = read_review_document(
      R"({"schema_version":1,"input_path":"a.mp4","source_sha256":"x","duration_seconds":2,"events":[)"
      R"({"id":"inhale-1","candidate":{"start_seconds":1,"end_seconds":2,"evidence":"a","evidence":"b"},)"
      R"("decision":"pending","sample_path":"s.wav","sample_source_start_seconds":0}]})");
  // The key evidence occurs twice in one candidate. Neither the first nor the last value wins; the
  // document is refused.
  ASSERT_FALSE(duplicate.ok());
  EXPECT_EQ(duplicate.error().message(), "duplicate field `evidence`");
  const auto trailing = read_review_document(std::string(kBareCompact) + "x");
  ASSERT_FALSE(trailing.ok());
  // The bare text is a single line, so the stray x sits one column past its length. The column is
  // computed from the literal and stays right if that text changes; only the end of the message is
  // compared.
  EXPECT_TRUE(trailing.error().message().ends_with("at line 1 column " + std::to_string(kBareCompact.size() + 1)))
      << trailing.error().message();
}

// Covers the generic values, whose keys are sorted at every level, unlike the writer's text. The
// first half uses numbers JSON cannot express, the second checks each conversion function on the
// full sample.
TEST(ReviewDocumentFormTest, GenericValuesListKeysInByteOrderWithNonFiniteNumbersAsNull) {
  Review review = bare_review();
  // Infinity turns into null, which the reader refuses for the duration. That is why the duration
  // is set back to 2 before the review is written and read again below.
  review.duration_seconds = std::numeric_limits<double>::infinity();
  // The locator is present but not a number, while the selection is absent. Both end up as null,
  // so the text no longer tells the two situations apart.
  review.removal_intents = {RemovalIntent{"row-1", "inhale-1", "Inhale 1", false, "needs_boundary_validation", "s.wav",
                                          0, std::numeric_limits<double>::quiet_NaN(), std::nullopt}};
  const Json value = review_json_value(review);
  EXPECT_TRUE(value["duration_seconds"].is_null());
  EXPECT_TRUE(value["removal_intents"][0]["locator_seconds"].is_null());
  EXPECT_EQ(to_compact_json(value),
            R"({"agent_assessment":null,"automatic_ranges":[],"baseline_source":null,"detection":null,)"
            R"("duration_seconds":null,"events":[],"input_path":"clip.mp4","parent_review":null,)"
            R"("removal_intents":[{"boundary_status":"needs_boundary_validation","event_id":"inhale-1",)"
            R"("id":"row-1","label":"Inhale 1","locator_seconds":null,"remove":false,"sample_path":"s.wav",)"
            R"("sample_source_start_seconds":0.0,"selection":null}],"schema_version":1,)"
            R"("source_sha256":"5ca1ab1e","user_response":null})");
  // A locator that was not finite is written as null and reads back as none.
  review.duration_seconds = 2;
  const auto read_back = read_review_document(written(review));
  ASSERT_TRUE(read_back.ok());
  // The round trip loses information here: the locator held a value before writing and holds none
  // after reading.
  EXPECT_FALSE(read_back->removal_intents[0].locator_seconds.has_value());

  const Review full = full_review();
  // Index 1 picks the second event, which shows the conversion keeps the order of the events while
  // sorting the keys inside each one.
  EXPECT_EQ(to_compact_json(event_json(full.events)[1]),
            R"({"candidate":{"end_seconds":5.25,"evidence":"sharp breath","start_seconds":5.0},)"
            R"("decision":"remove","id":"inhale-2","sample_path":"r-inhale-2.wav","sample_source_start_seconds":4.0})");
  // The nested selection is sorted as well: context_duration_seconds comes before end_seconds and
  // start_seconds, although it is declared last.
  EXPECT_EQ(to_compact_json(removal_intent_json(full.removal_intents)),
            R"([{"boundary_status":"needs_boundary_validation","event_id":"inhale-1","id":"row-1",)"
            R"("label":"Inhale 1","locator_seconds":0.75,"remove":true,"sample_path":"r-inhale-1.wav",)"
            R"("sample_source_start_seconds":0.0,"selection":{"context_duration_seconds":3.0,"end_seconds":1.4,)"
            R"("start_seconds":1.1}}])");
  EXPECT_EQ(to_compact_json(baseline_source_to_value(full.baseline_source)),
            R"({"input_path":"takes/original.mov","kept_ranges":[{"end_seconds":2.0,"start_seconds":0.0},)"
            R"({"end_seconds":11.0,"start_seconds":3.0}],"report_path":"cleanup.json","source_sha256":"0ddba11"})");
  EXPECT_EQ(to_compact_json(agent_assessment_to_value(full.agent_assessment)["choices"][0]),
            R"({"decision":"pending","evidence_paths":["a.wav"],"id":"inhale-1",)"
            R"("range":{"end_seconds":1.4,"start_seconds":1.0},"rationale":"listened twice"})");
  // Both conversions take the optional itself and give null for an empty one, so callers need no
  // check of their own.
  EXPECT_TRUE(baseline_source_to_value(std::nullopt).is_null());
  EXPECT_TRUE(agent_assessment_to_value(std::nullopt).is_null());
  // The summary holds the same members the document does.
  EXPECT_EQ(review_json_value(full), Json::parse(kFullCompact));
}

}  // namespace
}  // namespace zuvo
