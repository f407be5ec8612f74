// The engine's tools as its MCP server lists and calls them, over a test engine.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include <gtest/gtest.h>

#include "base/json.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "video/engine/engine_server.h"

namespace zuvo::testing {

class ServedToolsTest : public ::testing::Test {
 protected:
  ServedToolsTest() : engine_(workspace_.root()), server_(std::make_shared<const EngineContext>(engine_.context())) {}

  // The tools/list entry of `name`; fails the test when it is not listed.
  Json listed(std::string_view name) {
    const Json tools = engine_.run(server_.list_tools());
    for (const auto& tool : tools) {
      if (tool["name"] == name) return tool;
    }
    ADD_FAILURE() << name << " is not listed";
    return Json::object();
  }

  // The annotations of a tool that only reads, and of one that writes new artifacts.
  static Json read_only_hints() {
    return Json::parse(R"({"readOnlyHint":true,"destructiveHint":false,"idempotentHint":true,"openWorldHint":false})");
  }
  static Json writing_hints() {
    return Json::parse(
        R"({"readOnlyHint":false,"destructiveHint":false,"idempotentHint":false,"openWorldHint":false})");
  }

  // The tools/call result of a call that reaches a tool.
  Json call(const std::string& name, const Json& arguments) {
    return std::get<Json>(engine_.run(server_.call_tool(name, arguments)));
  }

  // The result object of a tool that renders; fails the test, and is null, on a tool error.
  Json rendered(const std::string& tool, const Json& arguments) {
    const Json answer = call(tool, arguments);
    const std::string text = answer["content"][0]["text"];
    EXPECT_FALSE(answer.value("isError", false)) << tool << ": " << text;
    return answer.value("isError", false) ? Json() : Json::parse(text);
  }

  TempWorkspace workspace_;
  TestEngine engine_;
  EngineServer server_;
};

// video_cleanup_speech's arguments for sound without words: only its long pauses go.
inline Json pause_shortening_cleanup(const std::string& input, const std::string& output_name) {
  return {{"input_path", input},
          {"output_name", output_name},
          {"edit_prompt", "shorten the pauses"},
          {"policy",
           {{"remove_fillers", false},
            {"remove_non_speech_events", false},
            {"remove_false_starts", false},
            {"shorten_long_silences", true}}}};
}

}  // namespace zuvo::testing
