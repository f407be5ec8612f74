// The review tool's request: the seven actions read from one object tagged by
// `action`, the cleanup baseline nested in it, and the schema published for them.
#include "video/args/review_args.h"

#include <gtest/gtest.h>

#include <string>

namespace zuvo {
namespace {

// Folds both outcomes into one string, "<ok>" or the error's message, so a table row needs a
// single comparison whether it expects success or refusal. The text must itself be valid JSON,
// because only the reader's result is translated here, not a parse failure.
std::string read_message(const std::string& text) {
  const auto read = parse_review_args(Json::parse(text));
  return read.ok() ? std::string("<ok>") : read.error().message();
}

TEST(ReviewArgsTest, ReadsEachActionWithItsFields) {
  // The extra key `x` beside `request` does not make the read fail, so the outer record is open to
  // unknown keys.
  const auto detect = parse_review_args(
      Json::parse(R"({"request": {"action": "detect", "input_path": "a.mp4"}, "output_name": "r.json", "x": 1})"));
  // ASSERT rather than EXPECT, because the lines below dereference the result and that needs a
  // successful read.
  ASSERT_TRUE(detect.ok()) << detect.error().message();
  EXPECT_EQ(detect->output_name, "r.json");
  // std::get throws when the variant holds another alternative, so this line also proves that
  // `action` selected the right request type.
  const auto& d = std::get<DetectRequest>(detect->request.value);
  EXPECT_EQ(d.input_path, "a.mp4");
  // The request text carries no `sensitivity`, so this value is the reader's default.
  EXPECT_EQ(d.sensitivity, Sensitivity::conservative);

  // Here `output_name` comes before `request`, the reverse of the text above, so key order does
  // not matter. The candidate also takes an unknown `x`, and its start is written as the integer
  // 1.
  const auto propose = parse_review_args(Json::parse(R"({"output_name": "r.json", "request": {"action": "propose",
      "input_path": "a.mp4", "candidates": [{"start_seconds": 1, "end_seconds": 1.5, "evidence": "hiss", "x": 1}]}})"));
  ASSERT_TRUE(propose.ok()) << propose.error().message();
  const auto& candidates = std::get<ProposeRequest>(propose->request.value).candidates;
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_EQ(candidates[0].end_seconds, 1.5);
  EXPECT_EQ(candidates[0].evidence, "hiss");

  // `choices` entries carry only an id and a decision here, while the `agent_decide` entries
  // further down also need a range, a rationale and evidence paths.
  const auto decide = parse_review_args(Json::parse(R"({"output_name": "r2.json", "request": {"action": "decide",
      "review_path": ".marlet/artifacts/r.json", "choices": [{"id": "inhale-2", "decision": "remove"}],
      "user_response": "remove 2"}})"));
  ASSERT_TRUE(decide.ok()) << decide.error().message();
  const auto& choices = std::get<DecideRequest>(decide->request.value).choices;
  ASSERT_EQ(choices.size(), 1u);
  EXPECT_EQ(choices[0].decision, Decision::remove);

  // The range is sent as a two-element array, read by position as start then end, so [1, 1.2]
  // gives an end of 1.2. The empty `evidence_paths` list passes the reader.
  const auto agent = parse_review_args(Json::parse(R"({"output_name": "r3.json", "request": {"action":
      "agent_decide", "review_path": "r.json", "model": "m", "user_request": "u", "choices": [{"id": "inhale-1",
      "decision": "remove", "range": [1, 1.2], "rationale": "why", "evidence_paths": []}]}})"));
  ASSERT_TRUE(agent.ok()) << agent.error().message();
  EXPECT_EQ(std::get<AgentDecideRequest>(agent->request.value).choices[0].range->end_seconds, 1.2);

  // Two different records are both called `policy`: the one inside `baseline` holds the cleanup
  // switches, here as a positional array, and the outer one describes which sounds to review. In
  // the array [true, false, false, true] the first element is `remove_fillers` and the last is
  // `shorten_long_silences`.
  const auto cleanup = parse_review_args(Json::parse(R"({"output_name": "c.json", "request": {"action": "cleanup",
      "baseline": {"input_path": "a.mp4", "output_name": "a.mov", "edit_prompt": "tidy",
                   "policy": [true, false, false, true], "crossfade_frames": 5, "rotation": {"rotate180": null}},
      "policy": {"user_request": "breaths", "language": "en", "review_sounds": ["breath", "filler"]}}})"));
  ASSERT_TRUE(cleanup.ok()) << cleanup.error().message();
  const auto& baseline = std::get<CleanupReviewRequest>(cleanup->request.value).baseline;
  EXPECT_TRUE(baseline.policy.remove_fillers);
  EXPECT_FALSE(baseline.policy.remove_non_speech_events);
  EXPECT_TRUE(baseline.policy.shorten_long_silences);
  // The reader keeps the value as sent; the cleanup checks its range.
  EXPECT_EQ(baseline.crossfade_frames, std::optional<U8>(5));
  // An enum word may also be sent as a map with that word as its single key and null as the value,
  // so {"rotate180": null} means the same as "rotate180".
  EXPECT_EQ(baseline.rotation, VideoRotation::rotate180);
  // An optional field that was not sent stays empty, so code after the reader can still tell "not
  // given" from a chosen quality.
  EXPECT_FALSE(baseline.quality.has_value());

  // An empty `review_sounds` list is accepted at this stage, as long as the key is present.
  EXPECT_EQ(read_message(R"({"output_name": "o.json", "request": {"action": "analyze", "input_path": "a.mp4",
      "policy": {"user_request": "u", "language": "en", "review_sounds": []}}})"),
            "<ok>");
  EXPECT_EQ(read_message(R"({"output_name": "o.json", "request": {"action": "open_analysis", "report_path": "r"}})"),
            "<ok>");
}

TEST(ReviewArgsTest, RefusalsNameWhatIsWrong) {
  // Shared text for the review request's own policy. It is valid, so a refusal in a row built on
  // it comes from the baseline beside it.
  const std::string policy = R"("policy": {"user_request": "u", "language": "en", "review_sounds": ["breath"]})";
  // A bare list of members without braces and without the cleanup `policy`, so that each row can
  // supply, misshape or leave out that policy itself.
  const std::string base = R"("input_path": "a.mp4", "output_name": "a.mov", "edit_prompt": "p")";
  // Places a baseline of any JSON shape, even an array or a number, into an otherwise valid
  // cleanup request. The caller supplies the braces of the baseline, and this adds the closing
  // ones of the request.
  const auto cleanup = [&](const std::string& baseline) {
    return R"({"output_name": "o.json", "request": {"action": "cleanup", "baseline": )" + baseline + ", " + policy +
           "}}";
  };
  // Adds fields to a complete baseline. `extra` is pasted straight after the policy array, so it
  // must be empty or begin with a comma: `, "rotation": 5` ends the object as `"policy": [true,
  // true, false, false], "rotation": 5}`.
  const auto with_policy = [&](const std::string& extra) {
    return cleanup("{" + base + R"(, "policy": [true, true, false, false])" + extra + "}");
  };
  // The rows also fix which fault is reported first and how it is worded. `{}` lacks both outer
  // fields yet names `request`. A number of the wrong kind, 3.0 for a u8, is an invalid type,
  // while an integer that does not fit, 300 or -1, is an invalid value. A policy array of two
  // elements reports its length against the four needed, and one of five asks for fewer elements.
  const struct {
    // Owned as a string because many rows are assembled at run time by the lambdas above, while
    // the messages are literals and can stay plain pointers.
    std::string arguments;
    const char* message;
  } cases[] = {
      {"{}", "missing field `request`"},
      {R"({"output_name": "o.json"})", "missing field `request`"},
      {R"({"request": {"action": "open_analysis", "report_path": "r"}})", "missing field `output_name`"},
      {R"({"output_name": "o.json", "request": {"input_path": "a.mp4"}})", "missing field `action`"},
      {R"({"output_name": "o.json", "request": {"action": "Detect", "input_path": "a.mp4"}})",
       "unknown variant `Detect`, expected one of `cleanup`, `analyze`, `open_analysis`, `agent_decide`, `detect`, "
       "`propose`, `decide`"},
      {R"({"output_name": "o.json", "request": {"action": 4, "input_path": "a.mp4"}})",
       "invalid type: integer `4`, expected variant identifier"},
      {R"({"output_name": "o.json", "request": "detect"})",
       "invalid type: string \"detect\", expected internally tagged enum ReviewAction"},
      {R"({"output_name": "o.json", "request": {"action": "decide", "review_path": "r.json", "choices": []}})",
       "missing field `user_response`"},
      {R"({"output_name": "o.json", "request": {"action": "detect", "input_path": "a.mp4", "sensitivity": "high"}})",
       "unknown variant `high`, expected `conservative` or `balanced`"},
      {R"({"output_name": 3, "request": {"action": "detect", "input_path": "a.mp4"}})",
       "invalid type: integer `3`, expected a string"},
      {R"({"output_name": "o.json", "request": {"action": "analyze", "input_path": "a.mp4", "policy":
          {"user_request": "u", "language": "en", "review_sounds": [], "extra": 1}}})",
       "unknown field `extra`, expected one of `user_request`, `language`, `review_sounds`"},
      {R"({"output_name": "o.json", "request": {"action": "analyze", "input_path": "a.mp4", "policy":
          {"user_request": "u", "language": "de", "review_sounds": []}}})",
       "unknown variant `de`, expected `en`"},
      {R"({"output_name": "o.json", "request": {"action": "agent_decide", "review_path": "r", "model": "m",
          "user_request": "u", "choices": [{"id": "inhale-1", "decision": "keep", "range": null, "rationale": "r",
          "evidence_paths": [], "confidence": 1}]}})",
       "unknown field `confidence`, expected one of `id`, `decision`, `range`, `rationale`, `evidence_paths`"},
      // The cleanup baseline, read by the cleanup request's own rules.
      {cleanup("{" + base + R"(, "policy": [true, false]})"),
       "invalid length 2, expected struct CleanupPolicy with 4 elements"},
      {cleanup("{" + base + R"(, "policy": [true, false, true, false, true]})"),
       "invalid length 5, expected fewer elements in array"},
      {cleanup("{" + base + "}"), "missing field `policy`"},
      {cleanup(R"({"output_name": "a.mov"})"), "missing field `input_path`"},
      {cleanup(R"(["a.mp4", "a.mov"])"), "invalid length 2, expected struct CleanupSpeechArgs with 12 elements"},
      {cleanup("7"), "invalid type: integer `7`, expected struct CleanupSpeechArgs"},
      {with_policy(R"(, "crossfade_frames": 3.0)"), "invalid type: floating point `3.0`, expected u8"},
      {with_policy(R"(, "crossfade_frames": 300)"), "invalid value: integer `300`, expected u8"},
      {with_policy(R"(, "crossfade_frames": -1)"), "invalid value: integer `-1`, expected u8"},
      {with_policy(R"(, "rotation": "rotate90")"),
       "unknown variant `rotate90`, expected one of `clockwise90`, `counter_clockwise90`, `rotate180`"},
      {with_policy(R"(, "rotation": {"rotate180": 1})"), "invalid type: integer `1`, expected unit variant"},
      {with_policy(R"(, "rotation": {})"), "invalid value: map, expected map with a single key"},
      {with_policy(R"(, "rotation": {"rotate180": null, "clockwise90": null})"),
       "invalid value: map, expected map with a single key"},
      {with_policy(R"(, "rotation": 5)"), "invalid type: integer `5`, expected string or map"},
      {with_policy(R"(, "quality": "best")"), "unknown variant `best`, expected `draft` or `standard`"},
      {with_policy(R"(, "filler_words": "um")"), "invalid type: string \"um\", expected a sequence"},
      {cleanup("{" + base + R"(, "policy": {"remove_fillers": true, "remove_non_speech_events": 1}})"),
       "invalid type: integer `1`, expected a boolean"},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the streamed request text shows which
  // row it was, since all rows share this line.
  for (const auto& c : cases) EXPECT_EQ(read_message(c.arguments), c.message) << c.arguments;

  // Accepted forms of the same values.
  for (const char* extra : {R"(, "rotation": "rotate180")", R"(, "rotation": null, "crossfade_frames": null)",
                            R"(, "noise_db": -35, "language": "auto", "filler_words": [])"}) {
    // Null counts as not given for these optional fields, and `noise_db` takes an integer although
    // it is stored as a floating-point value.
    EXPECT_EQ(read_message(with_policy(extra)), "<ok>") << extra;
  }
  // Calls the baseline's reader directly, without the review request around it. The whole record
  // is sent as an array, so position decides the field: all 12 elements must be there, with null
  // holding the place of an optional one. The policy in fourth place is an object this time, and
  // its unknown `extra` key is accepted.
  const auto positional = parse_cleanup_speech_args(Json::parse(
      R"(["a.mp4", "a.mov", "p", {"remove_fillers": true, "remove_non_speech_events": false,
          "remove_false_starts": false, "shorten_long_silences": false, "extra": 1},
          null, -30, null, null, 2, ["um"], "clockwise90", "standard"])"));
  ASSERT_TRUE(positional.ok()) << positional.error().message();
  // Sixth element of the array, sent as the integer -30.
  EXPECT_EQ(positional->noise_db, -30.0);
  EXPECT_EQ(positional->rotation, VideoRotation::clockwise90);
  EXPECT_EQ(positional->quality, RenderQuality::standard);
}

TEST(ReviewArgsTest, SchemaPublishesTheSevenCases) {
  // Must outlive `cases` and `c`, which are references into it.
  const Json defs = review_action_schema();
  const Json& cases = defs["ReviewAction"]["oneOf"];
  // Stops the test on a wrong count, because the loop and the fixed indexes below would otherwise
  // reach past the end of the array.
  ASSERT_EQ(cases.size(), 7u);
  // The order is part of the contract: it is also the order in which the reader's "unknown
  // variant" message lists the actions. The fixed indexes further down rely on it, for example 4
  // for `detect` and 6 for `decide`.
  const char* names[] = {"cleanup", "analyze", "open_analysis", "agent_decide", "detect", "propose", "decide"};
  for (std::size_t i = 0; i < 7; ++i) {
    const Json& c = cases[i];
    EXPECT_EQ(c["type"], "object") << names[i];
    // Compares the whole object, so an additional key in the `action` property, such as a
    // description, would fail here. The constant is what lets a client tell the seven cases apart.
    EXPECT_EQ(c["properties"]["action"], (Json{{"type", "string"}, {"const", names[i]}})) << names[i];
    EXPECT_EQ(c["required"][0], "action") << names[i];
    EXPECT_TRUE(c["description"].is_string()) << names[i];
    // Every case field is required but `sensitivity`.
    EXPECT_EQ(c["required"].size(), c["properties"].size() - (names[i] == std::string("detect") ? 1 : 0)) << names[i];
  }
  // The default published here matches what the reader fills in when `sensitivity` is left out, so
  // the two have to change together.
  EXPECT_EQ(cases[4]["properties"]["sensitivity"],
            Json::parse(R"({"$ref": "#/$defs/Sensitivity", "default": "conservative"})"));
  // JSON arrays compare in order, so this fixes the sequence of the names as well as the set.
  EXPECT_EQ(cases[6]["required"], Json::parse(R"(["action", "review_path", "choices", "user_response"])"));
  EXPECT_EQ(cases[5]["properties"]["candidates"], Json::parse(R"({"type": "array", "items": {"$ref": "#/$defs/Candidate"}})"));
  EXPECT_EQ(cases[0]["properties"]["baseline"], Json::parse(R"({"$ref": "#/$defs/CleanupSpeechArgs"})"));
  EXPECT_EQ(cases[4]["description"], "Nominate suspected inhales acoustically; all results remain pending review.");
  // The description of `analyze` spans several lines, and the schema has to keep the line break
  // inside it.
  EXPECT_EQ(cases[1]["description"].get<std::string>().find('\n') != std::string::npos, true);

  // The limits 0 and 255 are those of the u8 type. The narrower 2 to 4 appears only in the
  // description, in line with the reader, which accepts 5 in the first test.
  EXPECT_EQ(defs["CleanupSpeechArgs"]["properties"]["crossfade_frames"],
            Json::parse(R"({"type": ["integer", "null"], "format": "uint8", "minimum": 0, "maximum": 255,
              "description": "Audio crossfade length at each edit, expressed in source video frames. Range: 2 to 4. Defaults to 3."})"));
  // Just four of the twelve fields are required, the same four that every accepted baseline in
  // these tests supplies.
  EXPECT_EQ(defs["CleanupSpeechArgs"]["required"],
            Json::parse(R"(["input_path", "output_name", "edit_prompt", "policy"])"));
  EXPECT_EQ(defs["CleanupSpeechArgs"]["properties"]["rotation"]["anyOf"][0],
            Json::parse(R"({"$ref": "#/$defs/VideoRotation"})"));
  EXPECT_EQ(defs["VideoRotation"],
            Json::parse(R"({"type": "string", "enum": ["clockwise90", "counter_clockwise90", "rotate180"]})"));
  // Open and closed records must agree with the reader. CleanupPolicy accepted an unknown `extra`
  // above, so nothing is published about additional keys, while SoundPolicy and AgentChoice
  // refused theirs and therefore publish false.
  EXPECT_FALSE(defs["CleanupPolicy"].contains("additionalProperties"));
  EXPECT_EQ(defs["SoundPolicy"]["additionalProperties"], false);
  EXPECT_EQ(defs["AgentChoice"]["additionalProperties"], false);
  EXPECT_EQ(defs["AgentChoice"]["description"], "Host-model editorial judgment, distinct from a human selection.");
  EXPECT_EQ(defs["Sensitivity"], Json::parse(R"({"type": "string", "enum": ["conservative", "balanced"]})"));
  EXPECT_EQ(defs["SoundClass"],
            Json::parse(R"({"type": "string", "enum": ["breath", "cough", "throat_clear", "filler"]})"));
}

}  // namespace
}  // namespace zuvo
