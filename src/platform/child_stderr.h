// A child's standard error, read as it streams. What stays is bounded by the work, never
// the whole log: the lines the caller reads (its filter chooses them), and for error
// messages the error lines and the last non-blank lines. FFmpeg at its debug level writes a
// line per decoded frame, tens of megabytes an hour, of which a render reads a handful, and
// the line that says why it failed may stand far from the end.
//
// FFmpeg's level tags (log_level_tag.h) come off every message as it streams: filters,
// copies and the lines that stay read the log as FFmpeg writes it without them. The tags
// tell the error lines from the rest; a log without tags has none.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuvo::platform {

// How many of the last non-blank lines stay for error messages.
inline constexpr std::size_t kStderrTailLines = 8;
// How many error lines stay from the start and from the end of the log. Measured on FFmpeg
// 5.1: a failure ends in a cascade of two to four error lines whose first is the reason
// ("[mp4 @ 0x..] Could not find tag for codec ...", "Could not write header ...", "Error
// initializing output stream ..."), and a damaged input logs its decode errors before it, a
// dozen in four seconds of video. The last lines hold the cascade, the first ones what went
// wrong first.
inline constexpr std::size_t kStderrFirstErrorLines = 3;
inline constexpr std::size_t kStderrLastErrorLines = 5;
// A longer line keeps its end: FFmpeg's progress reports fill one line, separated by
// carriage returns, the newest last.
inline constexpr std::size_t kStderrLineMaxBytes = 16 * 1024;

// Whether the caller reads this line (without its "\n", a "\r" before it kept).
using StderrLineFilter = std::function<bool(std::string_view line)>;
// Each piece of a child's piped output as it arrives.
using PipePieces = std::function<void(std::string_view bytes)>;
// Standard error's pieces, for a caller that copies the whole log out.
using StderrCopy = PipePieces;

inline bool every_line(std::string_view) { return true; }

// What stays of a child's standard error.
struct ChildStderr {
  // The lines the filter chose, in order, each with the "\n" it ended with.
  std::vector<std::string> kept;
  // The lines of error-level messages that are not blank, the first kStderrFirstErrorLines
  // and the last kStderrLastErrorLines, in order, without their "\n". A line that only ends
  // in an error message (progress reports, then the error after a "\r") gives that part.
  std::vector<std::string> errors;
  // The last kStderrTailLines other lines that are not blank, in order, without their "\n".
  std::vector<std::string> tail;

  // The kept lines as one text; the whole log when every line was kept.
  std::string kept_text() const;
};

// Splits the bytes into lines as they come, so nothing but the current line (at most
// kStderrLineMaxBytes of it), the start of a message while its tag is undecided and what it
// keeps is held. The copy gets the log without tags, a message's start once it is decided.
class StderrReader {
 public:
  explicit StderrReader(StderrLineFilter keep = {}, StderrCopy copy = {});
  void take(std::string_view bytes);
  // The last line, when the log did not end with "\n", counts too.
  ChildStderr finish() &&;

 private:
  std::string_view take_message_start(std::string_view bytes);
  void start_message(std::string_view text);
  void pass(std::string_view bytes);
  void trim_line();
  void end_line(bool newline);

  StderrLineFilter keep_;
  StderrCopy copy_;
  // Whether the next byte starts a message: the log's first, or one after "\n" or "\r".
  bool at_message_start_ = true;
  // A message's start that may still turn out to be a tag.
  std::string pending_;
  // Whether the message being read is at an error level; a line without a tag continues it.
  bool error_message_ = false;
  std::string line_;
  // Where in the current line its first error-level message starts.
  std::optional<std::size_t> error_from_;
  std::deque<std::string> last_errors_;
  std::deque<std::string> tail_;
  ChildStderr out_;
};

// All of `bytes` through a reader: for logs that are already whole.
ChildStderr read_stderr(std::string_view bytes, StderrLineFilter keep = {});

}  // namespace zuvo::platform
