/*
 * Keeps an error as a chain of messages, outermost first, beside a kind and an OS code that stay
 * with the original cause. Errors start from a plain message or an errno value, and callers add
 * context on the way up. The chain is then written either as one line for tool results or as an
 * indented block at process exit.
 */
#include "base/error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zuvo {

// Gives the chain its first message. Context is only ever inserted, so message() and report() can
// read front() without a check.
Error::Error(std::string message, ErrorKind kind) : kind_(kind) {
  chain_.push_back(std::move(message));
}

ErrorKind Error::kind_of_errno(int code) {
  switch (code) {
    case ENOENT: return ErrorKind::not_found;
    case EEXIST: return ErrorKind::already_exists;
    case EACCES:
    case EPERM: return ErrorKind::permission_denied;
    case EWOULDBLOCK: return ErrorKind::would_block;
    case EINTR: return ErrorKind::interrupted;
    case EINVAL: return ErrorKind::invalid_input;
    case EADDRINUSE: return ErrorKind::address_in_use;
    case ENOSYS:
    case ENOTSUP: return ErrorKind::unsupported;
    case ECANCELED: return ErrorKind::cancelled;
    case ETIMEDOUT: return ErrorKind::timed_out;
    default: return ErrorKind::other;
  }
}

Error Error::from_errno(int code) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  Error error(std::string(text) + " (os error " + std::to_string(code) + ")", kind_of_errno(code));
  // The constructor takes no OS code, so it is set afterwards; errors built directly from a
  // message keep 0.
  error.os_code_ = code;
  return error;
}

// Only these two categories hold errno values here. A code of another category may share a number
// with an unrelated errno, so just its text is kept, with kind `other`.
Error Error::from_error_code(const std::error_code& code) {
  if (code.category() == std::system_category() || code.category() == std::generic_category()) {
    return from_errno(code.value());
  }
  return Error(code.message());
}

Error Error::context(std::string message) && {
  add_context(std::move(message));
  return std::move(*this);
}

Error& Error::add_context(std::string message) {
  chain_.insert(chain_.begin(), std::move(message));
  return *this;
}

std::string Error::single_line() const {
  std::string out;
  for (std::size_t i = 0; i < chain_.size(); ++i) {
    if (i > 0) out += ": ";
    out += chain_[i];
  }
  return out;
}

namespace {

// Later lines of a multi-line cause line up under its first character.
void append_indented(std::string& out, const std::string& text, std::size_t indent) {
  std::size_t start = 0;
  while (true) {
    const auto end = text.find('\n', start);
    // The caller has already indented the first line, so only later ones are padded: "a\nb" with
    // indent 4 becomes "a", then "    b".
    if (start != 0) out.append(indent, ' ');
    out.append(text, start, end == std::string::npos ? std::string::npos : end - start);
    if (end == std::string::npos) break;
    out += '\n';
    start = end + 1;
  }
}

}  // namespace

std::string Error::report() const {
  std::string out = chain_.front();
  if (chain_.size() == 1) return out;
  out += "\n\nCaused by:";
  // A single cause goes unnumbered, behind four spaces.
  if (chain_.size() == 2) {
    out += "\n    ";
    append_indented(out, chain_[1], 4);
    return out;
  }
  // Causes are numbered from 0, so chain_[1] gets "    0: ". Five columns for the number plus ": "
  // make the 7 passed as indent.
  for (std::size_t i = 1; i < chain_.size(); ++i) {
    char number[32];
    std::snprintf(number, sizeof number, "%5zu: ", i - 1);
    out += '\n';
    out += number;
    append_indented(out, chain_[i], 7);
  }
  return out;
}

}  // namespace zuvo
