#include "platform/child_stderr.h"

#include "base/text.h"

namespace zuvo::platform {
namespace {

bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// As error messages judge a line: blank when only Unicode white space is left once invalid
// UTF-8 is replaced. Most lines answer from their first byte that is not ASCII white space.
bool is_blank_line(std::string_view line) {
  for (const char c : line) {
    if (is_ascii_space(c)) continue;
    if (static_cast<unsigned char>(c) < 0x80) return false;
    return is_blank(utf8_lossy(line));
  }
  return true;
}

// The end of an over-long line, from the first byte that starts a UTF-8 sequence.
void keep_line_end(std::string& line) {
  if (line.size() <= kStderrLineMaxBytes) return;
  std::size_t from = line.size() - kStderrLineMaxBytes;
  for (int skipped = 0; skipped < 3 && from < line.size() && (static_cast<unsigned char>(line[from]) & 0xC0) == 0x80;
       ++skipped) {
    ++from;
  }
  line.erase(0, from);
}

}  // namespace

std::string ChildStderr::kept_text() const {
  std::string text;
  for (const auto& line : kept) text += line;
  return text;
}

StderrReader::StderrReader(StderrLineFilter keep, StderrCopy copy) : keep_(std::move(keep)), copy_(std::move(copy)) {}

void StderrReader::take(std::string_view bytes) {
  if (copy_) copy_(bytes);
  while (!bytes.empty()) {
    const auto newline = bytes.find('\n');
    line_.append(bytes.substr(0, newline));
    // Trimmed in steps of a whole line's bound, so each byte moves at most once or twice.
    if (line_.size() > 2 * kStderrLineMaxBytes) keep_line_end(line_);
    if (newline == std::string_view::npos) return;
    end_line(true);
    bytes.remove_prefix(newline + 1);
  }
}

void StderrReader::end_line(bool newline) {
  keep_line_end(line_);
  if (keep_ && keep_(line_)) out_.kept.push_back(line_ + (newline ? "\n" : ""));
  if (!is_blank_line(line_)) {
    if (tail_.size() == kStderrTailLines) tail_.pop_front();
    tail_.push_back(line_);
  }
  line_.clear();
}

ChildStderr StderrReader::finish() && {
  if (!line_.empty()) end_line(false);
  out_.tail.assign(tail_.begin(), tail_.end());
  return std::move(out_);
}

ChildStderr read_stderr(std::string_view bytes, StderrLineFilter keep) {
  StderrReader reader(std::move(keep));
  reader.take(bytes);
  return std::move(reader).finish();
}

}  // namespace zuvo::platform
