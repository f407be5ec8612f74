// video_propose_clips and video_render_clip_plan as the MCP server lists, reads and
// answers them, and the whole clip workflow through the built engine.
#include <cstdlib>

#include <gtest/gtest.h>

#include "support/engine_session.h"
#include "support/media_fixtures.h"
#include "support/served_tools.h"
#include "support/tone_speech.h"
#include "support/whisper_standin.h"
#include "video/args/clip_args.h"

namespace zuvo {
namespace {

using ClipToolsTest = testing::ServedToolsTest;

// Descriptions and properties are compared whole, because a client has nothing else to go by when
// it chooses a tool and fills in its arguments. A reworded sentence or an added field therefore
// fails here.
TEST_F(ClipToolsTest, ListedWithTheirSchemas) {
  const Json propose = listed("video_propose_clips");
  EXPECT_EQ(propose["annotations"], writing_hints());
  EXPECT_EQ(propose["description"],
            "Propose short clips from an existing transcript using sentence/gap boundaries and optional topic "
            "keywords. Saves a plan with exact retained ranges and transcript excerpts; does NOT render. These are "
            "heuristic suggestions, not semantic quality guarantees. Review for standalone meaning and ask the user "
            "to approve IDs before video_render_clip_plan.");
  const Json& proposal = propose["inputSchema"];
  // topic_terms is left out of the required list and has an empty array as its default below, so
  // the two must change together.
  EXPECT_EQ(proposal["required"],
            Json({"transcript_path", "creative_prompt", "count", "min_seconds", "max_seconds", "output_name"}));
  EXPECT_FALSE(proposal.contains("$defs"));
  // The minimum of 0 for count is the bound of an unsigned type. The narrower 1..10 stands only in
  // the description, and the operation enforces it when called.
  EXPECT_EQ(proposal["properties"], Json::parse(R"({
    "transcript_path": {"type": "string"},
    "creative_prompt": {"type": "string"},
    "count": {"type": "integer", "format": "uint", "minimum": 0,
              "description": "Requested count 1..10; fewer matches are explicitly reported, never fabricated."},
    "min_seconds": {"type": "number", "format": "double"},
    "max_seconds": {"type": "number", "format": "double"},
    "topic_terms": {"type": "array", "items": {"type": "string"}, "default": [],
                    "description": "Optional prompt-resolved topical terms for transparent lexical ranking."},
    "output_name": {"type": "string"}})"));

  const Json render = listed("video_render_clip_plan");
  EXPECT_EQ(render["annotations"], writing_hints());
  EXPECT_EQ(render["description"],
            "Render only explicitly user-approved clip IDs from a saved proposal, with audio/orientation checks and "
            "a render report. Before calling, show the exact retained ranges and obtain user approval. Exports new "
            "MOV/MP4 files beside the source by default. Never overwrite source or existing outputs.");
  const Json& plan = render["inputSchema"];
  EXPECT_EQ(plan["required"], Json({"plan_path", "approved_clip_ids", "output_prefix", "format"}));
  // The two nullable fields are spelled differently: quality joins a reference with null through
  // anyOf, while export_beside_source lists null among its types. Neither is required.
  EXPECT_EQ(plan["properties"], Json::parse(R"({
    "plan_path": {"type": "string"},
    "approved_clip_ids": {"type": "array", "items": {"type": "string"},
                          "description": "IDs approved by the user AFTER reviewing the proposal's exact ranges."},
    "output_prefix": {"type": "string"},
    "format": {"$ref": "#/$defs/ClipFormat"},
    "quality": {"anyOf": [{"$ref": "#/$defs/RenderQuality"}, {"type": "null"}]},
    "export_beside_source": {"type": ["boolean", "null"]}})"));
  EXPECT_EQ(plan["$defs"]["ClipFormat"], Json::parse(R"({"type": "string", "enum": ["mov", "mp4"]})"));
  EXPECT_TRUE(plan["$defs"].contains("RenderQuality"));
}

TEST(ClipArgsTest, ReaderCases) {
  // The fragment is pasted in before the closing brace, so it has to begin with a comma, and an
  // empty one leaves count missing. A key given again in the fragment replaces the earlier value,
  // which is how a row below turns min_seconds from 20 into null.
  const auto propose = [](const char* extra) {
    const std::string text = std::string(R"({"transcript_path":"t.json","creative_prompt":"p","min_seconds":20,)") +
                             R"("max_seconds":60,"output_name":"plan.json")" + extra + "}";
    return read_record<ProposeClipsArgs>(Json::parse(text));
  };
  const auto minimal = propose(R"(,"count":3,"unknown":1)");
  ASSERT_TRUE(minimal.ok()) << minimal.error().single_line();
  EXPECT_EQ(minimal->count.value, 3u);
  EXPECT_TRUE(minimal->topic_terms.empty());
  // The JSON holds the integer 20, which a floating-point field accepts. The reverse fails: count
  // refuses 3.0 in the table below.
  EXPECT_EQ(minimal->min_seconds, 20.0);
  EXPECT_EQ(minimal->max_seconds, 60.0);
  // 0 and 11 lie just outside the range of 1 to 10, and 1 and 10 are its ends; the reader treats
  // them alike.
  for (const char* count : {R"(,"count":0)", R"(,"count":11)", R"(,"count":1)", R"(,"count":10)"}) {
    EXPECT_TRUE(propose(count).ok()) << count;  // the range is the operation's
  }
  const auto terms = propose(R"(,"count":3,"topic_terms":["  ","Cats"])");
  ASSERT_TRUE(terms.ok());
  // The blank term and the capital letter come through as given, so the reader neither trims,
  // drops nor folds terms.
  EXPECT_EQ(terms->topic_terms, (std::vector<std::string>{"  ", "Cats"}));

  const auto render = [](const char* extra) {
    const std::string text =
        std::string(R"({"plan_path":"p.json","approved_clip_ids":["clip-1-2"],"output_prefix":"promo")") + extra + "}";
    return read_record<RenderClipPlanArgs>(Json::parse(text));
  };
  // An explicit null reads as an unset optional, and the unknown key is ignored.
  const auto defaults = render(R"(,"format":"mp4","quality":null,"export_beside_source":null,"other":true)");
  ASSERT_TRUE(defaults.ok()) << defaults.error().single_line();
  EXPECT_EQ(defaults->format, ClipFormat::mp4);
  EXPECT_FALSE(defaults->quality.has_value());
  EXPECT_FALSE(defaults->export_beside_source.has_value());
  // An enum value may also arrive as an object with the variant as its key and null as its
  // content. The explicit false must stay distinct from an unset option.
  const auto tagged = render(R"(,"format":{"mov":null},"quality":"standard","export_beside_source":false)");
  ASSERT_TRUE(tagged.ok()) << tagged.error().single_line();
  EXPECT_EQ(tagged->format, ClipFormat::mov);
  EXPECT_EQ(tagged->quality, RenderQuality::standard);
  EXPECT_EQ(tagged->export_beside_source, false);
  const auto no_ids = read_record<RenderClipPlanArgs>(
      Json::parse(R"({"plan_path":"p","approved_clip_ids":[],"output_prefix":"x","format":"mov"})"));
  EXPECT_TRUE(no_ids.ok());  // refused by the operation

  // The messages are produced while the table is built. Each Result is a temporary, so the rows
  // keep the text in strings of their own.
  const struct {
    std::string message;
    std::string expected;
  } refused[] = {
      {propose(R"(,"count":3.0)").error().single_line(), "invalid type: floating point `3.0`, expected usize"},
      {propose(R"(,"count":-1)").error().single_line(), "invalid value: integer `-1`, expected usize"},
      {propose(R"(,"count":3,"topic_terms":null)").error().single_line(), "invalid type: null, expected a sequence"},
      {propose(R"(,"count":3,"topic_terms":["a",1])").error().single_line(),
       "invalid type: integer `1`, expected a string"},
      {propose(R"(,"count":3,"min_seconds":null)").error().single_line(), "invalid type: null, expected f64"},
      {propose("").error().single_line(), "missing field `count`"},
      {render(R"(,"format":"MP4")").error().single_line(), "unknown variant `MP4`, expected `mov` or `mp4`"},
      {render(R"(,"format":null)").error().single_line(), "invalid type: null, expected string or map"},
      {render(R"(,"format":"mov","approved_clip_ids":null)").error().single_line(),
       "invalid type: null, expected a sequence"},
      {read_record<RenderClipPlanArgs>(Json::object()).error().single_line(), "missing field `plan_path`"},
  };
  for (const auto& c : refused) EXPECT_EQ(c.message, c.expected);
}

TEST_F(ClipToolsTest, ReaderAndOperationRefusalsReachTheClient) {
  // The durations 1 and 2 satisfy 1 <= min <= max <= 600, so count is the only thing that can be
  // refused in the two proposals below.
  const Json args = {{"transcript_path", "t.json"}, {"creative_prompt", "p"}, {"min_seconds", 1},
                     {"max_seconds", 2},          {"output_name", "p.json"}};
  // A whole number written as a float is still refused, and the reader's message reaches the
  // client behind a fixed prefix.
  Json fractional = args;
  fractional["count"] = 3.0;
  EXPECT_EQ(call("video_propose_clips", fractional)["content"][0]["text"],
            "failed to deserialize parameters: invalid type: floating point `3.0`, expected usize");
  // Eleven passes the reader and is stopped by the operation. The test writes no t.json, and the
  // message concerns the count, so the range is checked before the transcript is opened.
  Json eleven = args;
  eleven["count"] = 11;
  const Json refused = call("video_propose_clips", eleven);
  EXPECT_EQ(refused["isError"], true);
  EXPECT_EQ(refused["content"][0]["text"],
            "count must be 1..10 and durations 1 <= min <= max <= 600 seconds. Correct the input and retry.");
  const Json no_ids = call("video_render_clip_plan", {{"plan_path", "missing.json"},
                                                      {"approved_clip_ids", Json::array()},
                                                      {"output_prefix", "x"},
                                                      {"format", "mp4"}});
  EXPECT_EQ(no_ids["isError"], true);
  // The plan is read first.
  EXPECT_TRUE(no_ids["content"][0]["text"].get<std::string>().starts_with("path does not exist: missing.json"))
      << no_ids.dump();
}

// The built engine over its standard streams: transcribe, propose, render two approved clips.
TEST(ClipWorkflowProcessTest, TranscribeProposeAndRenderTwoApprovedClips) {
  testing::TempWorkspace workspace;
  // A second workspace keeps the helper program and the model out of the folder the engine works
  // in.
  testing::TempWorkspace tools;
  testing::copy_fixture_file(testing::tone_speech_fixture(testing::ToneSpeech::mp4_aac), workspace.path("talk"),
                             "talk.mp4");
  testing::write_whisper_standin(tools.root());
  const auto model = testing::write_whisper_model(tools.path("models"), "ggml-base.en.bin");
  const char* path = std::getenv("PATH");
  // The tools folder goes to the front of PATH so that its program is found before an installed
  // one, while the rest of PATH still serves other programs. The fallback is needed because getenv
  // returns null when PATH is unset, and a null pointer cannot be appended to a string.
  testing::EngineSession engine(ZUVO_KADREL_PATH, workspace.root(),
                                {"PATH=" + tools.root().string() + ":" + (path ? path : "/usr/bin:/bin"),
                                 "MARLET_WHISPER_MODEL=" + model.string()});
  // MCP requires the initialisation exchange before tools are called.
  engine.initialize();
  // Sends one request and waits for its answer, so the steps run strictly one after another. The
  // tool's own JSON is carried as text inside the answer and is parsed a second time here.
  const auto call = [&](int id, const char* tool, const Json& arguments) {
    engine.send(testing::EngineSession::tool_call(id, tool, arguments));
    const Json answer = engine.receive_json();
    EXPECT_EQ(answer["id"], id);
    // A missing isError flag counts as an error, so success has to be stated explicitly.
    EXPECT_FALSE(answer["result"].value("isError", true)) << answer.dump();
    return Json::parse(answer["result"]["content"][0]["text"].get<std::string>());
  };

  const Json transcript = call(1, "video_transcribe", {{"input_path", "talk/talk.mp4"}, {"output_name", "talk.json"}});
  // Fatal, because the proposal below is built from this transcript and would only fail less
  // clearly.
  ASSERT_EQ(transcript["word_count"], 10);
  const Json plan = call(2, "video_propose_clips",
                         {{"transcript_path", ".marlet/artifacts/talk.json"},
                          {"creative_prompt", "Two short clips about the video"},
                          {"count", 3},
                          {"min_seconds", 1},
                          {"max_seconds", 3},
                          {"topic_terms", {"Video"}},
                          {"output_name", "plan.json"}});
  // Three clips were requested but fewer may be returned; the steps below need two.
  ASSERT_GE(plan["candidates"].size(), 2u) << plan.dump();
  // The sentence that names the video ranks first.
  EXPECT_EQ(plan["candidates"][0]["topic_matches"], 1);
  // The term was given as "Video", while the excerpt holds "video." in lower case with a full
  // stop.
  EXPECT_NE(plan["candidates"][0]["transcript_excerpt"].get<std::string>().find("video."), std::string::npos);
  const std::string first = plan["candidates"][0]["id"];
  const std::string second = plan["candidates"][1]["id"];

  // The IDs are approved in the reverse of their ranking. Outputs that followed the plan's order
  // would swap the two clip_id checks below.
  const Json report = call(3, "video_render_clip_plan",
                           {{"plan_path", plan["plan_path"]},
                            {"approved_clip_ids", {second, first}},
                            {"output_prefix", "short"},
                            {"format", "mp4"}});
  EXPECT_EQ(report["approved_clip_ids"], Json({second, first}));
  ASSERT_EQ(report["outputs"].size(), 2u);
  EXPECT_EQ(report["outputs"][0]["clip_id"], second);
  EXPECT_EQ(report["outputs"][1]["clip_id"], first);
  // The saved report takes its name from output_prefix and must equal the answer the client
  // received.
  EXPECT_EQ(Json::parse(testing::read_file(workspace.path(".marlet/artifacts/short-clips-report.json"))), report);
  for (const auto& id : {first, second}) {
    // export_beside_source was left out of the request, so finding the clips in talk, next to the
    // source, also checks its default. The output prefix and the clip ID together make each name.
    EXPECT_TRUE(std::filesystem::is_regular_file(workspace.path("talk/short-" + id + ".mp4"))) << id;
  }
}

}  // namespace
}  // namespace zuvo
