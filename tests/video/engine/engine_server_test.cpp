/*
 * Calls the engine's tool server directly, without the MCP transport, and compares the JSON a
 * client would get. A call ends in one of two forms: a protocol error when the tool is unknown, or
 * a result whose isError flag tells success from failure. The server records its calls in the
 * performance report of the engine context, and the tests read them back from there.
 */
#include "video/engine/engine_server.h"

#include <gtest/gtest.h>

#include "support/media_fixtures.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "video/engine/engine_context.h"
#include "video/performance/performance_report.h"

namespace zuvo {
namespace {

class EngineServerTest : public ::testing::Test {
 protected:
  // The engine needs the workspace's root and the server a copy of the engine's context, so the
  // order of the members below matters. The copy points to the same report, which is why calls()
  // sees what the server records.
  EngineServerTest() : engine_(workspace_.root()), server_(std::make_shared<const EngineContext>(engine_.context())) {}

  mcp::ToolCallOutcome call(std::string name, std::optional<Json> arguments) {
    return engine_.run(server_.call_tool(std::move(name), std::move(arguments)));
  }
  std::vector<ToolCallRecord> calls() const { return engine_.context().performance->snapshot().tool_calls; }

  testing::TempWorkspace workspace_;
  testing::TestEngine engine_;
  EngineServer server_;
};

TEST_F(EngineServerTest, ListingIsSortedWithGeneratedSchemasAndHints) {
  const Json tools = engine_.run(server_.list_tools());
  std::vector<std::string> names;
  for (const auto& tool : tools) names.push_back(tool["name"]);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));

  // Gives a copy of the tool's entry, or a null Json when the listing has no such name.
  const auto find = [&](std::string_view name) {
    for (const auto& tool : tools) {
      if (tool["name"] == name) return tool;
    }
    return Json();
  };
  const Json inspect = find("video_inspect");
  std::vector<std::string> keys;
  for (const auto& [key, value] : inspect["inputSchema"].items()) keys.push_back(key);
  // The whole key list is compared, so an added key fails the test as surely as a missing one.
  EXPECT_EQ(keys, (std::vector<std::string>{"$schema", "properties", "required", "type"}));
  EXPECT_EQ(inspect["inputSchema"]["required"], Json::array({"input_path"}));
  EXPECT_EQ(inspect["annotations"], Json::parse(R"({"readOnlyHint":true,"destructiveHint":false,
                                                    "idempotentHint":true,"openWorldHint":false})"));

  const Json list = find("video_list_media")["inputSchema"];
  // When no argument is required the key is left out altogether, not given as an empty list.
  EXPECT_FALSE(list.contains("required"));
  // The schema itself admits null and anything from 0 up; the range 1 to 100 stands only in the
  // description.
  EXPECT_EQ(list["properties"]["limit"],
            Json::parse(R"({"type":["integer","null"],"format":"uint","minimum":0,
                            "description":"Maximum number of files to return, from 1 to 100. Defaults to 25."})"));
  EXPECT_EQ(find("video_get_editing_guidance")["inputSchema"], Json::parse(R"({"type":"object","properties":{}})"));
  EXPECT_EQ(find("video_export_artifact")["annotations"]["readOnlyHint"], false);
}

TEST_F(EngineServerTest, UnknownToolsAreProtocolErrorsTimedAsUnknownTool) {
  const auto outcome = call("video_nope", Json::object());
  ASSERT_TRUE(std::holds_alternative<mcp::RpcError>(outcome));
  // JSON-RPC's code for invalid params.
  EXPECT_EQ(std::get<mcp::RpcError>(outcome).code, -32602);
  EXPECT_EQ(std::get<mcp::RpcError>(outcome).message, "tool not found");
  const auto records = calls();
  ASSERT_EQ(records.size(), 1u);
  // The record carries a fixed name; the one the client sent does not appear in it.
  EXPECT_EQ(records[0].tool, "unknown_tool");
  EXPECT_EQ(records[0].succeeded, false);
  EXPECT_TRUE(records[0].duration_seconds.has_value());
}

TEST_F(EngineServerTest, ArgumentFailuresBecomeASingleErrorText) {
  // Leaving the arguments out and sending an empty object must give the same answer.
  for (const std::optional<Json>& arguments : {std::optional<Json>(), std::optional<Json>(Json::object())}) {
    const auto outcome = call("video_inspect", arguments);
    ASSERT_TRUE(std::holds_alternative<Json>(outcome));
    EXPECT_EQ(std::get<Json>(outcome),
              Json::parse(R"({"content":[{"type":"text","text":"failed to deserialize parameters: missing field `input_path`"}],
                              "isError":true})"));
  }
  const auto records = calls();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].tool, "video_inspect");
  // An unset value is read as true here, so a call left without an outcome fails the check too.
  EXPECT_FALSE(records[0].succeeded.value_or(true));
}

TEST_F(EngineServerTest, OperationResultsCarryThePerformancePointer) {
  testing::copy_media_fixture(testing::Media::video_with_audio, workspace_.root(), "clip.mp4");
  const auto good = std::get<Json>(call("video_inspect", Json{{"input_path", "clip.mp4"}}));
  EXPECT_EQ(good["isError"], false);
  // The operation's own answer comes first, the pointer to the report second.
  ASSERT_EQ(good["content"].size(), 2u);
  EXPECT_TRUE(good["content"][0]["text"].get<std::string>().starts_with("{\n  \"path\": \"clip.mp4\",\n"));
  const std::string pointer = good["content"][1]["text"];
  EXPECT_EQ(pointer, "{\"performance_report\":\"" + performance_report_path(*engine_.context().performance) +
                         "\",\"scope\":\"local server session; share this content-free JSON for performance support\"}");

  // A failed operation is still a result, not a protocol error: the message and its cause are
  // joined in one line, followed by advice to the caller.
  const auto bad = std::get<Json>(call("video_inspect", Json{{"input_path", "absent.mp4"}}));
  EXPECT_EQ(bad["isError"], true);
  EXPECT_EQ(bad["content"][0]["text"],
            "path does not exist: absent.mp4: No such file or directory (os error 2). Correct the input and retry.");
  // The pointer is the same after a failure, whereas a call refused for its arguments carries no
  // second entry.
  EXPECT_EQ(bad["content"][1]["text"], pointer);
}

TEST_F(EngineServerTest, GuidanceAnswersAnyArgumentsWithTheWholeText) {
  // The tool's schema lists no properties, yet unknown and nested arguments are ignored rather
  // than refused.
  const auto outcome = std::get<Json>(call("video_get_editing_guidance", Json{{"x", Json::array({1, {{"y", nullptr}}})}}));
  EXPECT_EQ(outcome["isError"], false);
  // Guidance comes without the pointer to the report, though its call is recorded like the others.
  ASSERT_EQ(outcome["content"].size(), 1u);
  EXPECT_TRUE(outcome["content"][0]["text"].get<std::string>().starts_with("# Zuvo prompt adapter"));
  EXPECT_EQ(calls().back().succeeded, true);
}

}  // namespace
}  // namespace zuvo
