// A child's standard error, read as it streams. What stays is bounded by the work, never
// the whole log: the lines the caller reads (its filter chooses them), and the last
// non-blank lines for error messages. FFmpeg at its debug level writes a line per decoded
// frame, tens of megabytes an hour, of which a render reads a handful.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zuvo::platform {

// How many of the last non-blank lines stay for error messages.
inline constexpr std::size_t kStderrTailLines = 8;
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
  // The last kStderrTailLines lines that are not blank, in order, without their "\n".
  std::vector<std::string> tail;

  // The kept lines as one text; the whole log when every line was kept.
  std::string kept_text() const;
};

// Splits the bytes into lines as they come, so nothing but the current line (at most
// kStderrLineMaxBytes of it) and what it keeps is held.
class StderrReader {
 public:
  explicit StderrReader(StderrLineFilter keep = {}, StderrCopy copy = {});
  void take(std::string_view bytes);
  // The last line, when the log did not end with "\n", counts too.
  ChildStderr finish() &&;

 private:
  void end_line(bool newline);

  StderrLineFilter keep_;
  StderrCopy copy_;
  std::string line_;
  std::deque<std::string> tail_;
  ChildStderr out_;
};

// All of `bytes` through a reader: for logs that are already whole.
ChildStderr read_stderr(std::string_view bytes, StderrLineFilter keep = {});

}  // namespace zuvo::platform
