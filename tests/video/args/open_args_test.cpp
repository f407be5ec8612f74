// The open tool's arguments: the trigger tagged by `kind`, the triage entries,
// every record closed, and the schema definitions the tool publishes.
#include "video/args/open_args.h"

#include <gtest/gtest.h>

#include <string>

namespace zuvo {
namespace {

// Checks how the open tool's arguments are read, written back, refused and described. Cases are
// assembled as JSON text: open_arguments joins a trigger, a triage list and optional extra members
// around two fixed paths, and parse_open_args turns the parsed text into a record or an error. The
// trigger is a variant chosen by its `kind` key, so the tests look inside it with std::get. The
// schema test holds the separately published definitions and the full input schema to one golden
// value. This entry is the triage item used when a case supplies none of its own.
const std::string kTriageEntry =
    R"({"event_id": "breath-1", "disposition": "needs_human_review", "acoustic_evidence": "soft hiss",
        "rationale": "between two sentences"})";

// The pieces are pasted in as raw JSON, so a string argument must bring its own quotes, and
// `extra` must start with a comma because it lands directly before the closing brace. For
// instance, `, "auto_render": true` adds one more top-level member.
std::string open_arguments(const std::string& trigger, const std::string& triage = "[" + kTriageEntry + "]",
                           const std::string& extra = "") {
  return R"({"review_path": "r.json", "presentation_path": "p.json", "trigger": )" + trigger +
         R"(, "triage": )" + triage + extra + "}";
}

// The text itself must be valid JSON, since only the reader's refusal is turned into a message
// here.
std::string open_message(const std::string& text) {
  const auto read = parse_open_args(Json::parse(text));
  return read.ok() ? std::string("<ok>") : read.error().message();
}

TEST(OpenArgsTest, ReadsBothTriggersAndTheTriage) {
  const auto manual = parse_open_args(Json::parse(open_arguments(R"({"kind": "explicit_manual", "user_request": "show me"})")));
  ASSERT_TRUE(manual.ok()) << manual.error().message();
  // The key was not in the input, so this is the default.
  EXPECT_FALSE(manual->auto_render);
  EXPECT_EQ(manual->review_path, "r.json");
  EXPECT_EQ(manual->presentation_path, "p.json");
  // std::get throws if the variant holds the other alternative, so this line also checks that
  // `kind` selected the right type.
  EXPECT_EQ(std::get<ExplicitManualTrigger>(manual->trigger.value).user_request, "show me");
  // Stops before the indexing below if the list did not read as one entry.
  ASSERT_EQ(manual->triage.size(), 1u);
  EXPECT_EQ(manual->triage[0].event_id, "breath-1");
  EXPECT_EQ(manual->triage[0].disposition, TriageDisposition::needs_human_review);
  EXPECT_EQ(manual->triage[0].acoustic_evidence, "soft hiss");
  EXPECT_EQ(manual->triage[0].rationale, "between two sentences");

  // `kind` stands second here, after event_ids, so the tag must be found wherever it is in the
  // object. An empty triage list is valid, but it has to be given.
  const auto cleanup = parse_open_args(Json::parse(open_arguments(
      R"({"event_ids": ["breath-1", "cough-2"], "kind": "uncertain_cleanup", "cleanup_request": "remove breaths",
          "uncertainty": "overlaps a word"})",
      "[]", R"(, "auto_render": true)")));
  ASSERT_TRUE(cleanup.ok()) << cleanup.error().message();
  EXPECT_TRUE(cleanup->auto_render);
  // Refers into `cleanup`, which must stay alive until the last comparison with the record that
  // was read again.
  const auto& trigger = std::get<UncertainCleanupTrigger>(cleanup->trigger.value);
  EXPECT_EQ(trigger.cleanup_request, "remove breaths");
  EXPECT_EQ(trigger.event_ids, (std::vector<std::string>{"breath-1", "cough-2"}));
  EXPECT_EQ(trigger.uncertainty, "overlaps a word");
  EXPECT_TRUE(cleanup->triage.empty());

  // Written back, the record reads the same: what the analysis hands the host.
  const Json written = open_args_value(*cleanup);
  // The variant type carries the choice in memory, so writing has to put the `kind` tag back.
  // Without it, the second read would fail with a missing field.
  EXPECT_EQ(written["trigger"]["kind"], "uncertain_cleanup");
  EXPECT_EQ(written["auto_render"], true);
  const auto again = parse_open_args(written);
  ASSERT_TRUE(again.ok()) << again.error().message();
  // Going through the written value must keep both the chosen alternative and the order of its
  // ids.
  EXPECT_EQ(std::get<UncertainCleanupTrigger>(again->trigger.value).event_ids, trigger.event_ids);
}

TEST(OpenArgsTest, RefusalsNameWhatIsWrong) {
  const std::string manual = R"({"kind": "explicit_manual", "user_request": "show me"})";
  // Records are closed at each level tried here, so an extra key is an error that lists the fields
  // allowed. Inside the trigger, that list depends on the kind: event_ids is unknown to
  // explicit_manual, and user_request is unknown to uncertain_cleanup. `kind` is not in those
  // lists because it is the tag and not a field of the variant.
  const struct {
    // Two whole-input cases differ: "null" is answered like an object without keys, with the first
    // required field reported missing, while "[]" is refused for its type. The trigger likewise
    // cannot be given as a bare string, although that string is a valid kind.
    std::string arguments;
    // The wording depends on how many choices there are: a single name stands alone, two variants
    // are joined with "or", and longer lists start with "one of". Exact comparison makes that
    // punctuation part of the expected result.
    std::string message;
  } cases[] = {
      {open_arguments(manual, "[]", R"(, "auto_render": null)"), "invalid type: null, expected a boolean"},
      {open_arguments(manual, "[]", R"(, "auto_render": "yes")"), "invalid type: string \"yes\", expected a boolean"},
      {open_arguments(manual, "[]", R"(, "review": "r.json")"),
       "unknown field `review`, expected one of `auto_render`, `review_path`, `presentation_path`, `trigger`, "
       "`triage`"},
      {R"({"presentation_path": "p.json", "trigger": )" + manual + R"(, "triage": []})",
       "missing field `review_path`"},
      {R"({"review_path": "r.json", "presentation_path": "p.json", "triage": []})", "missing field `trigger`"},
      {R"({"review_path": "r.json", "presentation_path": "p.json", "trigger": )" + manual + "}",
       "missing field `triage`"},
      {"null", "missing field `review_path`"},
      {"[]", "invalid type: sequence, expected struct OpenArgs"},
      {open_arguments(R"({"kind": "manual", "user_request": "x"})"),
       "unknown variant `manual`, expected `uncertain_cleanup` or `explicit_manual`"},
      {open_arguments(R"({"user_request": "x"})"), "missing field `kind`"},
      {open_arguments(R"("explicit_manual")"),
       "invalid type: string \"explicit_manual\", expected internally tagged enum ReviewTrigger"},
      {open_arguments(R"({"kind": "explicit_manual", "user_request": "x", "event_ids": []})"),
       "unknown field `event_ids`, expected `user_request`"},
      {open_arguments(R"({"kind": "explicit_manual"})"), "missing field `user_request`"},
      {open_arguments(R"({"kind": "uncertain_cleanup", "cleanup_request": "c", "event_ids": [], "uncertainty": "u",
                          "user_request": "x"})"),
       "unknown field `user_request`, expected one of `cleanup_request`, `event_ids`, `uncertainty`"},
      {open_arguments(R"({"kind": "uncertain_cleanup", "cleanup_request": "c", "event_ids": [1], "uncertainty": "u"})"),
       "invalid type: integer `1`, expected a string"},
      {open_arguments(manual, R"([{"event_id": "e", "disposition": "resolved", "acoustic_evidence": "a",
                                   "rationale": "r", "score": 0.9}])"),
       "unknown field `score`, expected one of `event_id`, `disposition`, `acoustic_evidence`, `rationale`"},
      {open_arguments(manual, R"([{"event_id": "e", "disposition": "pending", "acoustic_evidence": "a",
                                   "rationale": "r"}])"),
       "unknown variant `pending`, expected one of `needs_human_review`, `user_requested_review`, `not_target`, "
       "`retain`, `duplicate`, `resolved`"},
      {open_arguments(manual, R"([{"event_id": "e", "disposition": "retain", "acoustic_evidence": "a"}])"),
       "missing field `rationale`"},
      {open_arguments(manual, R"(["e"])"), "invalid type: string \"e\", expected struct CandidateTriage"},
      {open_arguments(manual, R"({"e": 1})"), "invalid type: map, expected a sequence"},
  };
  // The argument text is added to a failure, since the cases have no names.
  for (const auto& c : cases) EXPECT_EQ(open_message(c.arguments), c.message) << c.arguments;
}

TEST(OpenArgsTest, SchemaDefinitionsMatchTheGoldenJson) {
  // Array order counts in the comparison, so the enum values and the required lists must keep
  // their order; `kind` comes first among the required names although it is written last in the
  // properties. Both trigger branches are closed and fix `kind` to a constant, so an object can
  // match only one of them.
  const Json golden = Json::parse(R"({
    "TriageDisposition": {"type": "string", "enum": ["needs_human_review", "user_requested_review", "not_target",
                                                     "retain", "duplicate", "resolved"]},
    "CandidateTriage": {
      "type": "object",
      "additionalProperties": false,
      "properties": {
        "event_id": {"type": "string"},
        "disposition": {"$ref": "#/$defs/TriageDisposition"},
        "acoustic_evidence": {"type": "string",
                              "description": "Independent contextual audio evidence, not just the detector score."},
        "rationale": {"type": "string",
                      "description": "Speech context, relevance to the brief, and the remaining question/reason."}
      },
      "required": ["event_id", "disposition", "acoustic_evidence", "rationale"]
    },
    "ReviewTrigger": {
      "description": "Prompt interpretation belongs to the host; opening requires its explicit,\nrecorded authorization and source-bound unresolved events, not a confidence score.",
      "oneOf": [
        {
          "type": "object",
          "additionalProperties": false,
          "properties": {
            "cleanup_request": {"type": "string",
                                "description": "Verbatim request authorizing the relevant sound cleanup, not captions."},
            "event_ids": {"type": "array", "items": {"type": "string"},
                          "description": "Only unresolved event IDs needing human judgement."},
            "uncertainty": {"type": "string",
                            "description": "Acoustic, semantic or boundary conflict explaining the uncertainty."},
            "kind": {"type": "string", "const": "uncertain_cleanup"}
          },
          "required": ["kind", "cleanup_request", "event_ids", "uncertainty"]
        },
        {
          "type": "object",
          "additionalProperties": false,
          "properties": {
            "user_request": {"type": "string",
                             "description": "Verbatim user request for manual review; independent of confidence."},
            "kind": {"type": "string", "const": "explicit_manual"}
          },
          "required": ["kind", "user_request"]
        }
      ]
    }
  })");
  // These definitions are published apart from the input schema and are held to the same golden
  // value as its `$defs` below.
  const Json defs = open_args_schema_definitions();
  // The formatted dump shows the actual schema on failure, which can be pasted and compared.
  EXPECT_EQ(defs, golden) << defs.dump(2);

  // The tool's input schema: closed, `auto_render` defaulted, the three definitions beneath.
  Json input = record_schema<OpenArgs>();
  // Checked before the erase, because the rest of the schema is compared without its definitions.
  EXPECT_EQ(input["$defs"], golden);
  // Removing both keys leaves just the record's own body, which the golden value below describes.
  input.erase("$defs");
  input.erase("$schema");
  // auto_render has a default and is therefore not required. triage is required with no default,
  // so a caller with no candidates must still send an empty list, in line with the missing-field
  // case above.
  const Json input_golden = Json::parse(R"({
    "type": "object",
    "additionalProperties": false,
    "properties": {
      "auto_render": {"type": "boolean", "default": false,
                      "description": "Start source-safe validation and a clean 1x review copy after submission.\nThis does not reproduce captions or other final styling."},
      "review_path": {"type": "string"},
      "presentation_path": {"type": "string"},
      "trigger": {"$ref": "#/$defs/ReviewTrigger"},
      "triage": {"type": "array", "items": {"$ref": "#/$defs/CandidateTriage"},
                 "description": "Assess every candidate before opening; pending is not human uncertainty."}
    },
    "required": ["review_path", "presentation_path", "trigger", "triage"]
  })");
  EXPECT_EQ(input, input_golden) << input.dump(2);
}

}  // namespace
}  // namespace zuvo
