#include "platform/child_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "support/shell_command.h"

namespace zuvo::platform {
namespace {

using testing::shell_command;

// Upper-cases what passes and ends the stream with a mark of its own.
class Shouting final : public StreamRelay {
 public:
  void relay(std::span<const char> bytes, std::string& out) override {
    relayed += bytes.size();
    for (const char c : bytes) out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  void finish(std::string& out) override {
    finished = true;
    out += "!";
  }
  std::size_t relayed = 0;
  bool finished = false;
};

Result<PipelineRun> run(ChildCommand source, ChildCommand sink, StreamRelay& relay) {
  Runtime runtime(2);
  return runtime.block_on(run_child_pipeline(std::move(source), std::move(sink), relay));
}

TEST(ChildPipelineTest, TheSourcesOutputReachesTheSinkThroughTheRelay) {
  Shouting relay;
  const auto ran = run(shell_command("printf 'cut here'; printf 'decoder says' >&2"),
                       shell_command("cat; printf 'encoder says' >&2"), relay);
  ASSERT_TRUE(ran.ok()) << ran.error().single_line();
  EXPECT_EQ(ran->sink.output.stdout_bytes, "CUT HERE!");
  EXPECT_EQ(ran->source.output.stderr_bytes, "decoder says");
  EXPECT_EQ(ran->sink.output.stderr_bytes, "encoder says");
  EXPECT_TRUE(ran->source.output.exit.success());
  EXPECT_TRUE(ran->sink.output.exit.success());
  EXPECT_FALSE(ran->sink_closed_early);
  EXPECT_TRUE(relay.finished);
}

// Far more than a pipe holds, so both sides must wait on each other without a deadlock.
TEST(ChildPipelineTest, StreamsMoreThanThePipesHold) {
  Shouting relay;
  const auto ran = run(shell_command("head -c 20000000 /dev/zero"), shell_command("wc -c"), relay);
  ASSERT_TRUE(ran.ok()) << ran.error().single_line();
  EXPECT_EQ(relay.relayed, 20000000u);
  EXPECT_EQ(std::stoul(ran->sink.output.stdout_bytes), 20000001u);
}

TEST(ChildPipelineTest, ASinkThatStopsReadingStopsTheSource) {
  Shouting relay;
  // `yes` never ends by itself: only the closed pipe stops it.
  const auto ran = run(shell_command("exec yes"), shell_command("head -c 10 >/dev/null"), relay);
  ASSERT_TRUE(ran.ok()) << ran.error().single_line();
  EXPECT_TRUE(ran->sink_closed_early);
  EXPECT_TRUE(ran->sink.output.exit.success());
  EXPECT_FALSE(ran->source.output.exit.success());
}

TEST(ChildPipelineTest, EachSidesFailureIsItsOwn) {
  Shouting relay;
  const auto source_failed = run(shell_command("printf part; exit 4"), shell_command("cat"), relay);
  ASSERT_TRUE(source_failed.ok());
  EXPECT_EQ(source_failed->source.output.exit.describe(), "exit status: 4");
  EXPECT_EQ(source_failed->sink.output.stdout_bytes, "PART!");

  ChildCommand missing;
  missing.program = "/nonexistent/encoder";
  const auto unstartable = run(shell_command("printf x"), missing, relay);
  EXPECT_FALSE(unstartable.ok());
}

}  // namespace
}  // namespace zuvo::platform
