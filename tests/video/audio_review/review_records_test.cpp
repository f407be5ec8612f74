// The records read outside a review document (tool arguments, presentation rows)
// and the schema definitions the review tool's input schema carries.
#include <gtest/gtest.h>

#include "base/record.h"
#include "video/audio_review/agent_choices.h"
#include "video/audio_review/detection_settings.h"
#include "video/audio_review/presentation_row.h"
#include "video/audio_review/review_events.h"

namespace zuvo {
namespace {

// The record type cannot be deduced from the text, so each call names it. Success is folded to
// "<ok>" so that accepted and refused inputs fit the same table.
template <class R>
std::string read_message(const char* text) {
  const auto read = read_record<R>(Json::parse(text));
  return read.ok() ? "<ok>" : read.error().message();
}

TEST(ReviewRecordsTest, ArgumentRecordsKeepOpenOrClosedAsDeclared) {
  // The keys come in reverse order and "note" is not a member: Choice matches keys by name and
  // lets unknown ones pass, unlike SoundPolicy and AgentChoice below.
  const auto choice = read_record<Choice>(Json::parse(R"({"decision": "keep", "id": "inhale-2", "note": "x"})"));
  ASSERT_TRUE(choice.ok()) << choice.error().message();
  EXPECT_EQ(choice->id, "inhale-2");
  EXPECT_EQ(choice->decision, Decision::keep);

  // An empty list is a valid answer as long as the key is there. It must not be treated like a
  // missing field.
  const auto policy = read_record<SoundPolicy>(
      Json::parse(R"({"user_request": "tidy breaths", "language": "en", "review_sounds": []})"));
  ASSERT_TRUE(policy.ok()) << policy.error().message();
  EXPECT_TRUE(policy->review_sounds.empty());
  // A record may also arrive as an array, read by position in declared order: user_request,
  // language, review_sounds. Reordering the members would change what such input means.
  const auto listed = read_record<SoundPolicy>(Json::parse(R"(["x", "en", ["throat_clear", "filler"]])"));
  ASSERT_TRUE(listed.ok()) << listed.error().message();
  EXPECT_EQ(listed->review_sounds, (std::vector<SoundClass>{SoundClass::throat_clear, SoundClass::filler}));

  // Each row reads a different record type, so the message is already worked out while the table
  // is built and the loop only compares strings. The wording depends on the number of choices: a
  // single allowed value reads "expected `en`", several read "expected one of". For AgentChoice a
  // null range is accepted, while leaving out evidence_paths is refused even though an empty list
  // would do.
  const struct {
    std::string message;
    std::string expected;
  } cases[] = {
      {read_message<Choice>(R"({"id": "inhale-1"})"), "missing field `decision`"},
      {read_message<SoundPolicy>(R"({"user_request": "x", "language": "en", "review_sounds": [], "threshold": 1})"),
       "unknown field `threshold`, expected one of `user_request`, `language`, `review_sounds`"},
      {read_message<SoundPolicy>(R"({"user_request": "x", "language": "de", "review_sounds": []})"),
       "unknown variant `de`, expected `en`"},
      {read_message<SoundPolicy>(R"({"user_request": "x", "language": "en", "review_sounds": ["sneeze"]})"),
       "unknown variant `sneeze`, expected one of `breath`, `cough`, `throat_clear`, `filler`"},
      {read_message<AgentChoice>(R"({"id": "a", "decision": "pending", "range": null, "rationale": "r",
                                     "evidence_paths": [], "note": "x"})"),
       "unknown field `note`, expected one of `id`, `decision`, `range`, `rationale`, `evidence_paths`"},
      {read_message<AgentChoice>(R"({"id": "a", "decision": "pending", "range": null, "rationale": "r"})"),
       "missing field `evidence_paths`"},
      {read_message<AgentChoice>(R"({"id": "a", "decision": "pending", "range": null, "rationale": "r",
                                     "evidence_paths": []})"),
       "<ok>"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.message, c.expected);
}

TEST(ReviewRecordsTest, PresentationRowsAreClosedWithAnOptionalLocator) {
  const char* declared_order =
      R"({"id": "r1", "event_id": "inhale-1", "label": "Inhale 1", "sample_path": "s.wav",
          "source_start_seconds": 0.5, "duration_seconds": 3, "locator_seconds": null, "note": ""})";
  // As the review actions write rows: generic objects, keys in byte order, no locator key needed.
  const char* byte_order =
      R"({"duration_seconds": 3, "event_id": "inhale-1", "id": "r1", "label": "Inhale 1", "note": "",
          "sample_path": "s.wav", "source_start_seconds": 0.5})";
  // Both texts describe the same row, once with a null locator and once without the key, and both
  // must lead to the same record.
  for (const char* text : {declared_order, byte_order}) {
    const auto row = read_record<Row>(Json::parse(text));
    ASSERT_TRUE(row.ok()) << row.error().message();
    EXPECT_FALSE(row->locator_seconds.has_value());
    // Writing does not echo the input: keys return to declared order, the integer 3 becomes 3.0
    // because the member is a floating-point number, and the missing locator is written as an
    // explicit null.
    EXPECT_EQ(to_compact_json(write_record(*row)),
              R"({"id":"r1","event_id":"inhale-1","label":"Inhale 1","sample_path":"s.wav",)"
              R"("source_start_seconds":0.5,"duration_seconds":3.0,"locator_seconds":null,"note":""})");
  }
  // In the array form the locator is the seventh element, so it has to be present there for the
  // note to land in the eighth.
  const auto located = read_record<Row>(Json::parse(R"(["r1", "inhale-1", "L", "s.wav", 0.5, 3, 1.25, "n"])"));
  ASSERT_TRUE(located.ok()) << located.error().message();
  EXPECT_EQ(located->locator_seconds, 1.25);

  // Only the locator may be left out: note is required even though an empty string is a valid
  // value. A number given as the string "3" is refused rather than converted, and a bare string is
  // not taken for a record at all.
  const struct {
    const char* text;
    const char* message;
  } refusals[] = {
      {R"({"id": "r1", "event_id": "e", "label": "L", "sample_path": "s.wav", "source_start_seconds": 0,
           "duration_seconds": 3, "note": "", "selected": true})",
       "unknown field `selected`, expected one of `id`, `event_id`, `label`, `sample_path`, `source_start_seconds`, "
       "`duration_seconds`, `locator_seconds`, `note`"},
      {R"({"id": "r1", "event_id": "e", "label": "L", "sample_path": "s.wav", "source_start_seconds": 0,
           "duration_seconds": 3})",
       "missing field `note`"},
      {R"({"id": "r1", "event_id": "e", "label": "L", "sample_path": "s.wav", "source_start_seconds": 0,
           "duration_seconds": "3", "note": ""})",
       "invalid type: string \"3\", expected f64"},
      {R"("r1")", "invalid type: string \"r1\", expected struct Row"},
  };
  // The input text serves as the failure label, since the rows carry no description of their own.
  for (const auto& c : refusals) EXPECT_EQ(read_message<Row>(c.text), c.message) << c.text;
}

TEST(ReviewRecordsTest, SchemaDefinitionsMatchTheReviewToolsInputSchema) {
  // Only five types are asked for, but the result must hold nine definitions. Decision, ClipRange,
  // SoundClass and SoundLanguage are reached through members of the listed types and have to be
  // collected too, or the "$ref" entries would point at nothing.
  const Json defs = schema_definitions<Choice, AgentChoice, Candidate, Sensitivity, SoundPolicy>();
  // The schema has to agree with what the reader accepts. AgentChoice and SoundPolicy carry
  // "additionalProperties": false because they refuse unknown fields, while Choice, which lets
  // them pass, does not. The range of AgentChoice allows null and is missing from "required".
  // Descriptions are part of the comparison, so rewording one in the record's declaration means
  // changing it here as well.
  const Json golden = Json::parse(R"({
    "Decision": {"type": "string", "enum": ["pending", "keep", "remove"]},
    "Candidate": {
      "type": "object",
      "properties": {
        "start_seconds": {"type": "number", "format": "double"},
        "end_seconds": {"type": "number", "format": "double"},
        "evidence": {"type": "string",
                     "description": "Audio evidence for a suspected inhale; never a claim based on text alone."}
      },
      "required": ["start_seconds", "end_seconds", "evidence"]
    },
    "Choice": {
      "type": "object",
      "properties": {"id": {"type": "string"}, "decision": {"$ref": "#/$defs/Decision"}},
      "required": ["id", "decision"]
    },
    "AgentChoice": {
      "type": "object",
      "description": "Host-model editorial judgment, distinct from a human selection.",
      "additionalProperties": false,
      "properties": {
        "id": {"type": "string"},
        "decision": {"$ref": "#/$defs/Decision"},
        "range": {
          "anyOf": [{"$ref": "#/$defs/ClipRange"}, {"type": "null"}],
          "description": "Required for removal; optional investigated highlight for pending review.\nReview-source clock, inside the existing context; never approval by itself."
        },
        "rationale": {"type": "string",
                      "description": "What the host investigated and why it resolved or could not resolve this event."},
        "evidence_paths": {"type": "array", "items": {"type": "string"},
                           "description": "Existing workspace evidence actually inspected by the host."}
      },
      "required": ["id", "decision", "rationale", "evidence_paths"]
    },
    "ClipRange": {
      "type": "object",
      "properties": {
        "start_seconds": {"type": "number", "format": "double",
                          "description": "Inclusive source start time in seconds."},
        "end_seconds": {"type": "number", "format": "double", "description": "Exclusive source end time in seconds."}
      },
      "required": ["start_seconds", "end_seconds"]
    },
    "Sensitivity": {"type": "string", "enum": ["conservative", "balanced"]},
    "SoundClass": {"type": "string", "enum": ["breath", "cough", "throat_clear", "filler"]},
    "SoundLanguage": {"type": "string", "enum": ["en"]},
    "SoundPolicy": {
      "type": "object",
      "additionalProperties": false,
      "properties": {
        "user_request": {"type": "string",
                         "description": "Verbatim user brief; recorded, never used to invent per-event evidence."},
        "language": {"$ref": "#/$defs/SoundLanguage",
                     "description": "Filler recognition currently supports English only; rejects other languages."},
        "review_sounds": {"type": "array", "items": {"$ref": "#/$defs/SoundClass"},
                          "description": "Only these classes are nominated; omitted classes are retained."}
      },
      "required": ["user_request", "language", "review_sounds"]
    }
  })");
  // On a mismatch the whole generated schema is printed, indented, so it can be compared with the
  // expected text.
  EXPECT_EQ(defs, golden) << defs.dump(2);
}

}  // namespace
}  // namespace zuvo
