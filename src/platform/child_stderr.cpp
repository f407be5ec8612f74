#include "platform/child_stderr.h"

#include "base/text.h"
#include "platform/log_level_tag.h"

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
  while (!bytes.empty()) {
    if (at_message_start_) {
      bytes = take_message_start(bytes);
      continue;
    }
    const auto end = bytes.find_first_of("\r\n");
    const std::size_t size = end == std::string_view::npos ? bytes.size() : end + 1;
    pass(bytes.substr(0, size));
    bytes.remove_prefix(size);
    at_message_start_ = end != std::string_view::npos;
  }
}

// A message's start up to its first line break: held while it may still become a tag,
// otherwise passed on without its tag. Gives the bytes after it.
std::string_view StderrReader::take_message_start(std::string_view bytes) {
  const auto end = bytes.find_first_of("\r\n");
  const std::size_t size = end == std::string_view::npos ? bytes.size() : end + 1;
  std::string_view start = bytes.substr(0, size);
  bytes.remove_prefix(size);
  if (!pending_.empty()) {
    pending_.append(start);
    start = pending_;
  }
  const LevelTag tag = read_level_tag(start);
  if (tag.found == LevelTag::Found::incomplete) {
    if (pending_.empty()) pending_.assign(start);
    return bytes;
  }
  at_message_start_ = end != std::string_view::npos;
  if (tag.found == LevelTag::Found::tag) {
    error_message_ = tag.error_level;
    start_message(start.substr(0, tag.from));
    pass(start.substr(tag.from + tag.size));
  } else {
    start_message(start);
  }
  pending_.clear();
  return bytes;
}

// A message starts at the level read last: its own tag's, or, without a tag, the level of
// the message it continues.
void StderrReader::start_message(std::string_view text) {
  if (error_message_ && !error_from_) error_from_ = line_.size();
  pass(text);
}

void StderrReader::pass(std::string_view bytes) {
  if (bytes.empty()) return;
  if (copy_) copy_(bytes);
  while (!bytes.empty()) {
    const auto newline = bytes.find('\n');
    line_.append(bytes.substr(0, newline));
    // Trimmed in steps of a whole line's bound, so each byte moves at most once or twice.
    if (line_.size() > 2 * kStderrLineMaxBytes) trim_line();
    if (newline == std::string_view::npos) return;
    end_line(true);
    bytes.remove_prefix(newline + 1);
  }
}

void StderrReader::trim_line() {
  const std::size_t before = line_.size();
  keep_line_end(line_);
  const std::size_t cut = before - line_.size();
  if (error_from_) error_from_ = *error_from_ > cut ? *error_from_ - cut : 0;
}

void StderrReader::end_line(bool newline) {
  trim_line();
  if (keep_ && keep_(line_)) out_.kept.push_back(line_ + (newline ? "\n" : ""));
  if (!is_blank_line(line_)) {
    const std::string_view error = error_from_ ? std::string_view(line_).substr(*error_from_) : std::string_view();
    if (!is_blank_line(error)) {
      if (out_.errors.size() < kStderrFirstErrorLines) {
        out_.errors.emplace_back(error);
      } else {
        if (last_errors_.size() == kStderrLastErrorLines) last_errors_.pop_front();
        last_errors_.emplace_back(error);
      }
    } else {
      if (tail_.size() == kStderrTailLines) tail_.pop_front();
      tail_.push_back(line_);
    }
  }
  line_.clear();
  error_from_.reset();
}

ChildStderr StderrReader::finish() && {
  // A start that never grew into a tag is text.
  if (!pending_.empty()) {
    const std::string start = std::move(pending_);
    pending_.clear();
    start_message(start);
  }
  if (!line_.empty()) end_line(false);
  out_.errors.insert(out_.errors.end(), last_errors_.begin(), last_errors_.end());
  out_.tail.assign(tail_.begin(), tail_.end());
  return std::move(out_);
}

ChildStderr read_stderr(std::string_view bytes, StderrLineFilter keep) {
  StderrReader reader(std::move(keep));
  reader.take(bytes);
  return std::move(reader).finish();
}

}  // namespace zuvo::platform
