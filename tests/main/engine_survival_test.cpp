// The built engine under a hostile client and abrupt ends: abusive lines get error answers
// and the engine lives on; a signal during a render leaves no FFmpeg behind and nothing
// under the output's name.
#include <signal.h>

#include <cstdlib>
#include <iterator>
#include <optional>
#include <set>

#include <gtest/gtest.h>

#include "support/engine_session.h"
#include "support/eventually.h"
#include "support/ffmpeg_standin.h"
#include "support/media_fixtures.h"
#include "support/temp_workspace.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;
using testing::EngineSession;

// "<text>\0<rest>" as JSON carries it.
std::string with_nul(std::string text, std::string_view rest) {
  text.push_back('\0');
  return text.append(rest);
}

TEST(EngineSurvivalTest, AbusiveLinesGetErrorAnswersAndTheEngineLivesOn) {
  testing::TempWorkspace workspace;
  testing::copy_media_fixture(testing::Media::video_with_audio, workspace.path("footage"), "clip.mp4");
  workspace.write(".marlet/artifacts/cut.mp4", "an earlier render");
  EngineSession engine(ZUVO_KADREL_PATH, workspace.root());

  // 160,000 nested arrays once ended the process with SIGSEGV, before initialize.
  const std::size_t deep = 160000;
  engine.send(R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"x":)" + std::string(deep, '[') +
              std::string(deep, ']') + "}}");
  EXPECT_EQ(engine.receive(), R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})");
  engine.initialize();

  // A NUL byte once cut the path short: "footage/clip.mp4\0.txt" probed footage/clip.mp4.
  const struct {
    std::string tool;
    Json arguments;
    std::string message;
  } cases[] = {
      {"video_inspect", {{"input_path", with_nul("footage/clip.mp4", ".txt")}}, "path does not exist: footage/clip.mp4"},
      {"video_list_media", {{"directory", with_nul("footage", "x")}}, "path does not exist: footage"},
      {"video_export_artifact",
       {{"artifact_path", ".marlet/artifacts/cut.mp4"},
        {"source_path", "footage/clip.mp4"},
        {"destination_directory", with_nul("footage", ".txt")}},
       "path does not exist: footage"},
  };
  int id = 10;
  for (const auto& c : cases) {
    engine.send(EngineSession::tool_call(++id, c.tool, c.arguments));
    const Json answer = engine.receive_json();
    ASSERT_EQ(answer["id"], id) << c.tool;
    EXPECT_TRUE(answer["result"]["isError"].get<bool>()) << c.tool;
    const std::string text = answer["result"]["content"][0]["text"];
    EXPECT_TRUE(text.starts_with(c.message + std::string(1, '\0'))) << c.tool << ": " << text;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(workspace.path("footage")), fs::directory_iterator()), 1)
      << "nothing was exported";

  engine.send(R"({"jsonrpc":"2.0","id":"alive","method":"ping"})");
  EXPECT_EQ(engine.receive(), R"({"id":"alive","jsonrpc":"2.0","result":{}})");
}

// An engine whose FFmpeg stalls half-way through the render of cut.mp4, after writing a
// little; its audio decoder, the render's other child, runs until the stalled render stops
// taking what it decodes.
class StalledRenderTest : public ::testing::Test {
 protected:
  StalledRenderTest() {
    testing::copy_media_fixture(testing::Media::video_with_audio, workspace_.root(), "talk.mp4");
    testing::write_ffmpeg_standin(tools_, {.run = testing::StandinProbe::stalls, .run_selector = "cut.mp4"});
    const char* path = std::getenv("PATH");
    engine_.emplace(ZUVO_KADREL_PATH, workspace_.root(),
                    std::vector<std::string>{"PATH=" + tools_.string() + ":" + (path ? path : "/usr/bin:/bin"),
                                             "MARLET_DECODER=software", "MARLET_ENCODER=software"});
    engine_->initialize();
  }

  // Starts the render and waits until FFmpeg has written part of it; gives the ids of the
  // render's two FFmpeg children.
  std::vector<int> start_stalled_render() {
    engine_->send(render_line("render"));
    EXPECT_TRUE(testing::eventually([&] { return testing::standin_calls(tools_, "run") == 2 && partial_written(); }))
        << "the render never started writing";
    return testing::standin_pids(tools_, "run");
  }

  static std::string render_line(const Json& id) {
    return EngineSession::tool_call(id, "video_render_cut",
                                    {{"input_path", "talk.mp4"},
                                     {"keep_ranges", {{{"start_seconds", 0}, {"end_seconds", 1}}}},
                                     {"output_name", "cut.mp4"}});
  }

  bool partial_written() const {
    for (const auto& name : artifacts()) {
      if (name.starts_with(".partial-") && name.ends_with("-cut.mp4")) return true;
    }
    return false;
  }

  std::set<std::string> artifacts() const {
    std::set<std::string> names;
    const fs::path folder = workspace_.path(".marlet/artifacts");
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with("zuvo-performance-")) names.insert(name);
    }
    return names;
  }

  testing::TempWorkspace workspace_;
  fs::path tools_ = workspace_.path("tools");
  std::optional<EngineSession> engine_;
};

TEST_F(StalledRenderTest, SigtermCancelsTheRenderKillsFfmpegAndExitsZero) {
  const auto children = start_stalled_render();
  ASSERT_EQ(children.size(), 2u);

  // A second request under the running id is refused and runs nothing.
  engine_->send(render_line("render"));
  const Json refused = engine_->receive_json();
  EXPECT_EQ(refused["id"], "render");
  EXPECT_EQ(refused["error"]["code"], -32600);
  // Nothing is under the output's name while FFmpeg writes, so an export finds nothing to copy.
  engine_->send(EngineSession::tool_call(2, "video_export_artifact",
                                         {{"artifact_path", ".marlet/artifacts/cut.mp4"}, {"source_path", "talk.mp4"}}));
  const Json exported = engine_->receive_json();
  EXPECT_TRUE(exported["result"]["isError"].get<bool>());
  EXPECT_TRUE(exported["result"]["content"][0]["text"].get<std::string>().starts_with(
      "path does not exist: .marlet/artifacts/cut.mp4"));

  ASSERT_EQ(::kill(engine_->pid(), SIGTERM), 0);
  EXPECT_EQ(engine_->wait_for_exit(), 0);
  for (const int ffmpeg : children) EXPECT_TRUE(testing::process_has_ended(ffmpeg)) << ffmpeg;
  EXPECT_EQ(artifacts(), std::set<std::string>{}) << "neither the output nor its partial file is left";
  EXPECT_EQ(testing::standin_calls(tools_, "run"), 2u);
}

TEST_F(StalledRenderTest, SigkillTakesFfmpegAlongAndLeavesNothingUnderTheOutputName) {
  const auto children = start_stalled_render();
  ASSERT_EQ(children.size(), 2u);
  ASSERT_EQ(::kill(engine_->pid(), SIGKILL), 0);
  EXPECT_EQ(engine_->wait_for_exit(), 128 + SIGKILL);
  for (const int ffmpeg : children) {
    EXPECT_TRUE(testing::eventually([&] { return testing::process_has_ended(ffmpeg); }))
        << "FFmpeg " << ffmpeg << " outlived the engine";
  }
  // At most the partial file stays, and its name says so.
  const auto left = artifacts();
  EXPECT_FALSE(left.contains("cut.mp4"));
  for (const auto& name : left) EXPECT_TRUE(name.starts_with(".partial-")) << name;
}

}  // namespace
}  // namespace zuvo
