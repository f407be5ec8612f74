// The open, wait and acknowledge tools as the MCP server lists them, and a wait in the
// built engine process seen by the host-wait probe of another process until its
// client cancels it.
#include <gtest/gtest.h>

#include "support/engine_session.h"
#include "support/eventually.h"
#include "support/review_sessions.h"
#include "support/served_tools.h"
#include "support/temp_workspace.h"
#include "video/args/open_args.h"
#include "video/review_handoff/session_files.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;
using testing::EngineSession;

class ReviewSessionToolsTest : public testing::ServedToolsTest {};

// The three tools carry three different sets of hints: waiting is read-only, opening is a writing
// tool, and acknowledging has a set of its own.
TEST_F(ReviewSessionToolsTest, ListedWithTheirHintsAndSchemas) {
  const Json wait = listed("video_wait_audio_review");
  // Just the two ends of this long description are held fixed; the middle can be reworded without
  // failing the test.
  EXPECT_TRUE(wait["description"].get<std::string>().starts_with("Keep the chat ACTIVE after opening review: "));
  EXPECT_TRUE(wait["description"].get<std::string>().ends_with("wait_seconds=0 reads immediately. Saved choices "
                                                               "survive restarts."));
  EXPECT_EQ(wait["annotations"], read_only_hints());
  // wait_seconds has a default of 0 and is therefore not required. The process test below relies
  // on that when it leaves the key out to get an immediate answer.
  EXPECT_EQ(wait["inputSchema"], Json::parse(R"({
      "$schema": "https://json-schema.org/draft/2020-12/schema", "type": "object", "additionalProperties": false,
      "properties": {
        "session_path": {"type": "string"},
        "wait_seconds": {"type": "integer", "format": "uint64", "minimum": 0, "default": 0,
                         "description": "0 returns immediately; otherwise 1..30 seconds. Repeat pending calls."}},
      "required": ["session_path"]})"));

  const Json acknowledge = listed("video_acknowledge_audio_review");
  EXPECT_TRUE(acknowledge["description"].get<std::string>().starts_with(
      "Acknowledge the exact submitted revision with received after reading video_wait_audio_review."));
  // Written out in full because acknowledging changes state, yet repeating the same
  // acknowledgement is declared harmless through idempotentHint.
  EXPECT_EQ(acknowledge["annotations"],
            Json::parse(R"({"readOnlyHint":false,"destructiveHint":false,"idempotentHint":true,"openWorldHint":false})"));
  // The string is raw, so the \n inside the output_path description reaches the JSON parser as an
  // escape and becomes a real line break between "ready" and "only". Splitting the literal at that
  // point instead would put a bare control character into the JSON and fail to parse.
  EXPECT_EQ(acknowledge["inputSchema"], Json::parse(R"({
      "$schema": "https://json-schema.org/draft/2020-12/schema", "type": "object", "additionalProperties": false,
      "properties": {
        "session_path": {"type": "string"},
        "review_path": {"type": "string"},
        "stage": {"$ref": "#/$defs/ProgressStage"},
        "output_path": {"type": ["string", "null"], "description":
            "Ready only: inspected final video under workspace artifacts. Report ready\nonly after required speech/quality validation; file existence is not QA."}},
      "required": ["session_path", "review_path", "stage"],
      "$defs": {"ProgressStage": {"type": "string",
          "enum": ["received", "validating", "needs_review", "rendering", "ready", "failed"]}}})"));

  const Json open = listed("video_open_audio_review");
  EXPECT_TRUE(open["description"].get<std::string>().starts_with(
      "Start browser review only after contextual audio triage of EVERY event: "));
  EXPECT_TRUE(open["description"].get<std::string>().ends_with(
      "Does not render or open browser itself; preparation bounded to 30 seconds."));
  EXPECT_EQ(open["annotations"], writing_hints());
  // A reference into open, which has to stay alive for the checks below.
  const Json& schema = open["inputSchema"];
  EXPECT_EQ(schema["additionalProperties"], false);
  EXPECT_EQ(schema["required"], Json::array({"review_path", "presentation_path", "trigger", "triage"}));
  EXPECT_EQ(schema["properties"]["trigger"], Json::parse(R"({"$ref": "#/$defs/ReviewTrigger"})"));
  // The trigger with its two-line description and one branch per kind, and the triage records.
  EXPECT_EQ(schema["$defs"], open_args_schema_definitions());
  // The comparison above takes its expected value from the program's own function, so a change
  // made there would pass unnoticed. These literal checks pin a few details independently: two
  // trigger kinds, the line break in the description and the presence of the disposition type.
  EXPECT_EQ(schema["$defs"]["ReviewTrigger"]["oneOf"].size(), 2u);
  EXPECT_NE(schema["$defs"]["ReviewTrigger"]["description"].get<std::string>().find(",\nrecorded"), std::string::npos);
  EXPECT_TRUE(schema["$defs"].contains("TriageDisposition"));
}

// A wait running in the built engine holds host-wait.lock shared; the probe in this
// process sees it, and a cancelled wait lets go at once while the engine serves on.
TEST(ReviewWaitProcessTest, AWaitInTheEngineIsSeenUntilItIsCancelled) {
  // The session folder is laid out before the engine starts, with the workspace root handed to
  // both, so the relative session path means the same folder to the engine and to the probe here.
  testing::TempWorkspace workspace;
  const fs::path artifacts = workspace.path(".marlet/artifacts");
  fs::create_directories(artifacts);
  const std::string session =
      testing::lay_out_review_session(workspace.root(), artifacts, {".marlet/artifacts/take.json"});
  const fs::path folder = workspace.path(session);
  EngineSession engine(ZUVO_KADREL_PATH, workspace.root());
  engine.initialize();

  // The starting point: nobody is waiting yet, so a wait seen later must come from the call sent
  // next.
  EXPECT_FALSE(is_host_waiting(folder).value());
  // The id "long" is what the cancellation below refers to. The wait asks for 30 seconds, the
  // longest the schema describes, so that it is still running when it gets cancelled.
  engine.send(EngineSession::tool_call("long", "video_wait_audio_review", {{"session_path", session}, {"wait_seconds", 30}}));
  // Sending returns before the engine has necessarily taken the lock, so the probe is repeated
  // until it sees it. Without a wait seen here, the release checked after the cancellation would
  // prove nothing, hence the assertion.
  ASSERT_TRUE(testing::eventually([&] { return testing::host_wait_seen(folder); }));

  engine.send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"long"}})");
  // The limit of 10 seconds is well below the 30 the call asked for, so a release in time points
  // to the cancellation and not to the wait running out.
  EXPECT_TRUE(testing::eventually([&] { return !testing::host_wait_seen(folder); }, std::chrono::seconds(10)));

  // Without wait_seconds the call reads the state at once. It goes through the same engine
  // process, which shows that the cancellation ended one request and not the server.
  engine.send(EngineSession::tool_call(2, "video_wait_audio_review", {{"session_path", session}}));
  // The first message to arrive has to carry id 2; an answer to "long" sent before it would be
  // received here and fail the next check.
  const Json answer = engine.receive_json();
  ASSERT_EQ(answer["id"], 2) << answer.dump();  // the cancelled call never answers
  const Json status = Json::parse(answer["result"]["content"][0]["text"].get<std::string>());
  EXPECT_EQ(status["status"], "pending");
  EXPECT_EQ(status["review_url"], "http://127.0.0.1:49321");
}

}  // namespace
}  // namespace zuvo
