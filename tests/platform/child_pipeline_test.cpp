#include "platform/child_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "support/shell_command.h"

namespace zuvo::platform {
namespace {

using testing::shell_command;

// Upper-cases what passes and ends the stream with marks of its own, `ending` of them.
class Shouting final : public StreamRelay {
 public:
  explicit Shouting(std::size_t ending = 1) : ending_left_(ending) {}
  void relay(std::span<const char> bytes, std::string& out) override {
    relayed += bytes.size();
    for (const char c : bytes) out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  bool finish(std::string& out, std::size_t max_bytes) override {
    finished = true;
    const std::size_t now = std::min(max_bytes, ending_left_);
    out.append(now, '!');
    ending_left_ -= now;
    largest_ending_piece = std::max(largest_ending_piece, now);
    return ending_left_ > 0;
  }
  std::size_t relayed = 0;
  bool finished = false;
  std::size_t largest_ending_piece = 0;

 private:
  std::size_t ending_left_;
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
  EXPECT_EQ(ran->source.output.stderr_lines.tail, std::vector<std::string>{"decoder says"});
  EXPECT_EQ(ran->sink.output.stderr_lines.tail, std::vector<std::string>{"encoder says"});
  EXPECT_TRUE(ran->source.output.exit.success());
  EXPECT_TRUE(ran->sink.output.exit.success());
  EXPECT_FALSE(ran->sink_closed_early);
  EXPECT_TRUE(relay.finished);
}

// Far more than a pipe holds, so both sides must wait on each other without a deadlock.
TEST(ChildPipelineTest, StreamsMoreThanThePipesHold) {
  Shouting relay;
  const auto ran = run(shell_command("head -c 2000000 /dev/zero"), shell_command("wc -c"), relay);
  ASSERT_TRUE(ran.ok()) << ran.error().single_line();
  EXPECT_EQ(relay.relayed, 2000000u);
  EXPECT_EQ(std::stoul(ran->sink.output.stdout_bytes), 2000001u);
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

// An ending far longer than one write goes out in pieces, all of it.
TEST(ChildPipelineTest, ALongEndingIsPassedOnInPieces) {
  Shouting relay(5000000);
  const auto ran = run(shell_command("printf abc"), shell_command("wc -c"), relay);
  ASSERT_TRUE(ran.ok()) << ran.error().single_line();
  EXPECT_EQ(std::stoul(ran->sink.output.stdout_bytes), 5000003u);
  EXPECT_LT(relay.largest_ending_piece, 5000000u);
}

TEST(ChildPipelineTest, EachSidesFailureIsItsOwn) {
  Shouting relay;
  // The sink would never end by itself: the failed source must stop it, and its ending
  // is not passed on.
  const auto source_failed = run(shell_command("printf part; exit 4"), shell_command("cat; exec sleep 600"), relay);
  ASSERT_TRUE(source_failed.ok());
  EXPECT_EQ(source_failed->source.output.exit.describe(), "exit status: 4");
  EXPECT_EQ(source_failed->sink.output.stdout_bytes, "PART");
  EXPECT_TRUE(source_failed->sink_stopped);
  EXPECT_FALSE(source_failed->sink.output.exit.success());
  EXPECT_FALSE(relay.finished);

  ChildCommand missing;
  missing.program = "/nonexistent/encoder";
  const auto unstartable = run(shell_command("printf x"), missing, relay);
  EXPECT_FALSE(unstartable.ok());
}

}  // namespace
}  // namespace zuvo::platform
