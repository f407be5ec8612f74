// A child's standard error read as it streams: the lines asked for and the last non-blank
// lines stay, whatever the log's length and however it arrives.
#include "platform/child_stderr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zuvo::platform {
namespace {

bool marked(std::string_view line) { return line.starts_with("KEEP"); }

ChildStderr read_in_pieces(std::string_view log, std::size_t piece_bytes, StderrLineFilter keep) {
  StderrReader reader(std::move(keep));
  for (std::size_t at = 0; at < log.size(); at += piece_bytes) reader.take(log.substr(at, piece_bytes));
  return std::move(reader).finish();
}

TEST(ChildStderrTest, ALongLogLeavesTheAskedLinesAndTheTail) {
  // A debug log's worth of per-frame lines, three lines a caller reads among them, and an
  // error at the end with blank lines inside it and no final line break.
  std::string log;
  for (int frame = 0; frame < 60000; ++frame) {
    log += "[Parsed_select_0 @ 0x5581] n:" + std::to_string(frame) + " pts:" + std::to_string(512 * frame) +
           " -> select:0.000000 select_out:0\n";
    if (frame == 7 || frame == 31000) log += "KEEP frame " + std::to_string(frame) + "\r\n";
  }
  log += "KEEP the last\n";
  for (int line = 1; line <= 9; ++line) log += "error line " + std::to_string(line) + (line == 5 ? "\n \t\n" : "\n");
  log += "Conversion failed!";
  const std::vector<std::string> kept = {"KEEP frame 7\r\n", "KEEP frame 31000\r\n", "KEEP the last\n"};
  const std::vector<std::string> tail = {"error line 3", "error line 4", "error line 5", "error line 6",
                                         "error line 7", "error line 8", "error line 9", "Conversion failed!"};
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{65536}, log.size()}) {
    const ChildStderr read = read_in_pieces(log, piece, marked);
    EXPECT_EQ(read.kept, kept) << piece;
    EXPECT_EQ(read.tail, tail) << piece;
  }
  EXPECT_EQ(read_stderr(log).kept, std::vector<std::string>{}) << "without a filter nothing but the tail stays";
}

TEST(ChildStderrTest, AnOverLongLineKeepsItsEndFromWholeCharacters) {
  const struct {
    std::string line;
    std::string end;
  } cases[] = {
      // Progress reports separated by carriage returns: the newest, last, stays.
      {std::string(3 * kStderrLineMaxBytes, 'x') + "\rframe=9 time=00:00:09.00", "frame=9 time=00:00:09.00"},
      // Two-byte characters: the end starts on a whole one.
      {[] {
         std::string text;
         for (std::size_t i = 0; i < kStderrLineMaxBytes; ++i) text += "\xC3\xA9";
         return text + "z";
       }(),
       "\xC3\xA9z"},
  };
  for (const auto& c : cases) {
    const ChildStderr read = read_in_pieces(c.line + "\n", 1000, every_line);
    ASSERT_EQ(read.tail.size(), 1u);
    EXPECT_LE(read.tail[0].size(), kStderrLineMaxBytes);
    EXPECT_GE(read.tail[0].size(), kStderrLineMaxBytes - 3);
    EXPECT_TRUE(read.tail[0].ends_with(c.end));
    EXPECT_NE(static_cast<unsigned char>(read.tail[0][0]) & 0xC0, 0x80) << "starts inside a character";
    EXPECT_EQ(read.kept, std::vector<std::string>{read.tail[0] + "\n"});
  }
}

TEST(ChildStderrTest, EveryLineKeptGivesTheLogBackAndTheCopySeesEveryByte) {
  const std::string log = "first\r\n\nthird has a \r inside\n\xFF not UTF-8\nno line break at the end";
  EXPECT_EQ(read_stderr(log, every_line).kept_text(), log);
  EXPECT_EQ(read_stderr(log + "\n", every_line).kept_text(), log + "\n");
  std::string copied;
  StderrReader reader({}, [&copied](std::string_view bytes) { copied += bytes; });
  reader.take(log.substr(0, 10));
  reader.take(log.substr(10));
  const ChildStderr read = std::move(reader).finish();
  EXPECT_EQ(copied, log);
  EXPECT_TRUE(read.kept.empty());
  EXPECT_EQ(read.tail.back(), "no line break at the end");
}

}  // namespace
}  // namespace zuvo::platform
