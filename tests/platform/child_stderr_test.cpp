// A child's standard error read as it streams: the lines asked for, the error lines and the
// last non-blank lines stay, whatever the log's length and however it arrives.
#include "platform/child_stderr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/log_level_tag.h"

namespace zuvo::platform {
namespace {

// The filter sees the start of the line, so a KEEP further inside a line would not count. No
// per-frame line begins that way, which leaves the three KEEP lines as the whole expected result.
bool marked(std::string_view line) { return line.starts_with("KEEP"); }

// Plays the part of a pipe that delivers the log in chunks of a chosen size. piece_bytes must be
// above zero, or the loop would never advance. An empty log skips the loop and goes straight to
// finish(), which is called on an rvalue because it uses the reader up.
ChildStderr read_in_pieces(std::string_view log, std::size_t piece_bytes, StderrLineFilter keep) {
  StderrReader reader(std::move(keep));
  // substr stops at the end of the log, so the last piece may be shorter: ten bytes in pieces of
  // seven arrive as seven and three.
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
    // The carriage return is there to show that a kept line holds its own ending byte for byte,
    // "\r\n" here and "\n" for the last KEEP line.
    if (frame == 7 || frame == 31000) log += "KEEP frame " + std::to_string(frame) + "\r\n";
  }
  log += "KEEP the last\n";
  for (int line = 1; line <= 9; ++line) log += "error line " + std::to_string(line) + (line == 5 ? "\n \t\n" : "\n");
  // With no line break after it, this line is complete only once the stream ends, so it reaches
  // the tail through finish().
  log += "Conversion failed!";
  const std::vector<std::string> kept = {"KEEP frame 7\r\n", "KEEP frame 31000\r\n", "KEEP the last\n"};
  const std::vector<std::string> tail = {"error line 3", "error line 4", "error line 5", "error line 6",
                                         "error line 7", "error line 8", "error line 9", "Conversion failed!"};
  // One-byte pieces split every line and every "\r\n" pair, seven-byte pieces cut at shifting
  // places, and the larger ones bring many lines in one call. The result must not depend on where
  // the cuts fall.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{65536}, log.size()}) {
    const ChildStderr read = read_in_pieces(log, piece, marked);
    EXPECT_EQ(read.kept, kept) << piece;
    EXPECT_EQ(read.tail, tail) << piece;
  }
  EXPECT_EQ(read_stderr(log).kept, std::vector<std::string>{}) << "without a filter nothing but the tail stays";
}

// A line past the limit loses its beginning, not its end, and a carriage return alone does not
// start a new line. For the two-byte case, take a limit of 4: the text is nine bytes, its last
// four begin at offset 5, the second half of a character, so the start moves on to offset 6 and
// three bytes stay.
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
    // A UTF-8 character has at most four bytes, so moving the start to a whole character gives up
    // three bytes at the most.
    EXPECT_GE(read.tail[0].size(), kStderrLineMaxBytes - 3);
    EXPECT_TRUE(read.tail[0].ends_with(c.end));
    // UTF-8 continuation bytes have the top bits 10: 0xA9 masked with 0xC0 gives 0x80, while the
    // lead byte 0xC3 gives 0xC0.
    EXPECT_NE(static_cast<unsigned char>(read.tail[0][0]) & 0xC0, 0x80) << "starts inside a character";
    // The kept copy is shortened just as the tail's is, and differs from it only by the line
    // break.
    EXPECT_EQ(read.kept, std::vector<std::string>{read.tail[0] + "\n"});
  }
}

TEST(ChildStderrTest, EveryLineKeptGivesTheLogBackAndTheCopySeesEveryByte) {
  const std::string log = "first\r\n\nthird has a \r inside\n\xFF not UTF-8\nno line break at the end";
  // Blank lines, a carriage return inside a line and a byte that is not UTF-8 come back unchanged,
  // and no line break is added where the log had none.
  EXPECT_EQ(read_stderr(log, every_line).kept_text(), log);
  EXPECT_EQ(read_stderr(log + "\n", every_line).kept_text(), log + "\n");
  std::string copied;
  StderrReader reader({}, [&copied](std::string_view bytes) { copied += bytes; });
  // Ten bytes end after the "th" of "third", so a line is carried over from one call to the next.
  reader.take(log.substr(0, 10));
  reader.take(log.substr(10));
  const ChildStderr read = std::move(reader).finish();
  EXPECT_EQ(copied, log);
  EXPECT_TRUE(read.kept.empty());
  EXPECT_EQ(read.tail.back(), "no line break at the end");
}

// FFmpeg asked for "+level" tags each message: the tags come off before anything reads a
// line, and the error-level lines stay apart from the tail.
TEST(ChildStderrTest, LevelTagsComeOffAndTellTheErrorLines) {
  // Expected errors and tail lines stand without their line feed, though a carriage return before
  // it stays.
  const struct {
    std::string name;
    std::string log;
    std::vector<std::string> errors;
    std::vector<std::string> tail;
    // The log as every reader sees it.
    std::string untagged;
  } cases[] = {
      {"the reason before the debug lines of a failed render",
       "[info] Stream mapping:\n"
       "[h264 @ 0x55f2] [debug] nal_unit_type: 7(SPS), nal_ref_idc: 3\n"
       "[mp4 @ 0x55f224f118c0] [error] Could not find tag for codec pcm_s24le in stream #1\n"
       "[error] Could not write header for output file #0 (incorrect codec parameters ?): Invalid argument\n"
       "[error] Error initializing output stream 0:0 -- \n"
       "[Parsed_fps_0 @ 0x55f2257c2640] [debug] Dropping frame with pts 1\n"
       "[info] Conversion failed!\n",
       {"[mp4 @ 0x55f224f118c0] Could not find tag for codec pcm_s24le in stream #1",
        "Could not write header for output file #0 (incorrect codec parameters ?): Invalid argument",
        "Error initializing output stream 0:0 -- "},
       {"Stream mapping:", "[h264 @ 0x55f2] nal_unit_type: 7(SPS), nal_ref_idc: 3",
        "[Parsed_fps_0 @ 0x55f2257c2640] Dropping frame with pts 1", "Conversion failed!"},
       "Stream mapping:\n"
       "[h264 @ 0x55f2] nal_unit_type: 7(SPS), nal_ref_idc: 3\n"
       "[mp4 @ 0x55f224f118c0] Could not find tag for codec pcm_s24le in stream #1\n"
       "Could not write header for output file #0 (incorrect codec parameters ?): Invalid argument\n"
       "Error initializing output stream 0:0 -- \n"
       "[Parsed_fps_0 @ 0x55f2257c2640] Dropping frame with pts 1\n"
       "Conversion failed!\n"},
      {"a tag after one and after two context prefixes, panic and fatal too",
       "[graph 0 input from stream 0:0 @ 0x5581] [Parsed_scale_0 @ 0x5582] [error] Invalid size\n"
       "[AVIOContext @ 0xabc] [fatal] No space left on device\n"
       "[panic] Assertion failed\n"
       "[aac @ 0x7f] [warning] Too many bits\n",
       {"[graph 0 input from stream 0:0 @ 0x5581] [Parsed_scale_0 @ 0x5582] Invalid size",
        "[AVIOContext @ 0xabc] No space left on device", "Assertion failed"},
       {"[aac @ 0x7f] Too many bits"},
       "[graph 0 input from stream 0:0 @ 0x5581] [Parsed_scale_0 @ 0x5582] Invalid size\n"
       "[AVIOContext @ 0xabc] No space left on device\n"
       "Assertion failed\n"
       "[aac @ 0x7f] Too many bits\n"},
      {"\"[error]\" anywhere but in the tag's place is text",
       "[info] the option [error] is no level\n"
       "[mp4 @ 0x12] [info] [error] in a message\n"
       "[mp4 @ 0x12] says [error] later\n"
       "[error]no space after it\n"
       "[Error] spelt otherwise\n"
       "[mp4 @ 12] [error] an address without 0x\n",
       {},
       {"the option [error] is no level", "[mp4 @ 0x12] [error] in a message", "[mp4 @ 0x12] says [error] later",
        "[error]no space after it", "[Error] spelt otherwise", "[mp4 @ 12] [error] an address without 0x"},
       "the option [error] is no level\n"
       "[mp4 @ 0x12] [error] in a message\n"
       "[mp4 @ 0x12] says [error] later\n"
       "[error]no space after it\n"
       "[Error] spelt otherwise\n"
       "[mp4 @ 12] [error] an address without 0x\n"},
      {"a line without a tag continues the message before it, at its level",
       "[error] Unable to parse option value\nits second line\n    Last message repeated 2 times\n \n"
       "[info] next\nwithout a tag after info\n",
       {"Unable to parse option value", "its second line", "    Last message repeated 2 times"},
       {"next", "without a tag after info"},
       "Unable to parse option value\nits second line\n    Last message repeated 2 times\n \n"
       "next\nwithout a tag after info\n"},
      {"each progress report carries its tag; an error after them is the line's error part",
       "[info] frame=    1 time=00:00:00.04    \r[info] frame=    2 time=00:00:00.08    \r"
       "[mp4 @ 0x5581] [error] av_interleaved_write_frame(): File too large\r\n"
       "[info] frame=    3 time=00:00:00.12    \r[info] frame=    4 time=00:00:00.16    \n",
       {"[mp4 @ 0x5581] av_interleaved_write_frame(): File too large\r"},
       {"frame=    3 time=00:00:00.12    \rframe=    4 time=00:00:00.16    "},
       "frame=    1 time=00:00:00.04    \rframe=    2 time=00:00:00.08    \r"
       "[mp4 @ 0x5581] av_interleaved_write_frame(): File too large\r\n"
       "frame=    3 time=00:00:00.12    \rframe=    4 time=00:00:00.16    \n"},
      {"of many error lines the first three and the last five stay",
       [] {
         std::string log;
         // Eight of the twelve stay among the errors, so 4 to 7 are the ones dropped.
         for (int n = 1; n <= 12; ++n) {
           log += "[h264 @ 0x1] [error] error while decoding MB " + std::to_string(n) + "\n";
         }
         return log + "[info] done\n";
       }(),
       {"[h264 @ 0x1] error while decoding MB 1", "[h264 @ 0x1] error while decoding MB 2",
        "[h264 @ 0x1] error while decoding MB 3", "[h264 @ 0x1] error while decoding MB 8",
        "[h264 @ 0x1] error while decoding MB 9", "[h264 @ 0x1] error while decoding MB 10",
        "[h264 @ 0x1] error while decoding MB 11", "[h264 @ 0x1] error while decoding MB 12"},
       {"done"},
       [] {
         std::string log;
         // All twelve are expected here: the bound on error lines does not thin out the kept text
         // or the copy.
         for (int n = 1; n <= 12; ++n) log += "[h264 @ 0x1] error while decoding MB " + std::to_string(n) + "\n";
         return log + "done\n";
       }()},
      {"a log without tags, and a start cut short of a tag at its end",
       "[00:00:00.000 --> 00:00:02.000]  hello\nwhisper_init: failed to load model\n[mp4 @ 0x1] [err",
       {},
       {"[00:00:00.000 --> 00:00:02.000]  hello", "whisper_init: failed to load model", "[mp4 @ 0x1] [err"},
       "[00:00:00.000 --> 00:00:02.000]  hello\nwhisper_init: failed to load model\n[mp4 @ 0x1] [err"},
  };
  for (const auto& c : cases) {
    // "[error] " with its space is eight bytes, so neither of the small sizes can deliver it in
    // one piece, and the reader has to recognise a tag across calls.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, c.log.size()}) {
      std::string copied;
      StderrReader reader(every_line, [&copied](std::string_view bytes) { copied += bytes; });
      for (std::size_t at = 0; at < c.log.size(); at += piece) reader.take(std::string_view(c.log).substr(at, piece));
      // The copy is compared only after finish(): a log ending in "[mp4 @ 0x1] [err" could still
      // grow into a tag until the stream ends.
      const ChildStderr read = std::move(reader).finish();
      // One line may be split by level. In the progress report case the first line gives its error
      // part to the errors, and its two info reports show up in neither list, only in the kept
      // text and the copy.
      EXPECT_EQ(read.errors, c.errors) << c.name << ", in pieces of " << piece;
      EXPECT_EQ(read.tail, c.tail) << c.name << ", in pieces of " << piece;
      EXPECT_EQ(read.kept_text(), c.untagged) << c.name << ", in pieces of " << piece;
      EXPECT_EQ(copied, c.untagged) << c.name << ", in pieces of " << piece;
    }
  }
}

// A tag that waits for its end is held no longer than a context prefix can be.
TEST(ChildStderrTest, AnEndlessBracketIsTextPastTheTagsBound) {
  const std::string start = "[" + std::string(2 * kLevelTagMaxBytes, 'x');
  std::string copied;
  StderrReader reader({}, [&copied](std::string_view bytes) { copied += bytes; });
  for (const char c : start) reader.take(std::string_view(&c, 1));
  // Checked before finish() and before any closing bracket, so the reader must already have let go
  // of every byte, the latest included.
  EXPECT_EQ(copied, start);
  // The bracket closes too late to count as a prefix, so the "[error]" behind it is passed on as
  // it stands and makes no error line.
  reader.take("] [error] still text\n");
  const ChildStderr read = std::move(reader).finish();
  EXPECT_EQ(copied, start + "] [error] still text\n");
  EXPECT_TRUE(read.errors.empty());
}

}  // namespace
}  // namespace zuvo::platform
