// Error values carried up with context, outermost message first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace zuvo {

// Kinds callers branch on; everything else is `other`.
enum class ErrorKind : std::uint8_t {
  other,
  not_found,
  already_exists,
  permission_denied,
  would_block,
  interrupted,
  invalid_input,
  address_in_use,
  unsupported,
  cancelled,
  timed_out,
  // FFprobe ran and could not read the media file.
  unreadable_media,
  // Gathered caption layout failures of single cues or layers, which the caption render
  // reports as a layout failure rather than an input failure.
  caption_layout,
};

class [[nodiscard]] Error {
 public:
  explicit Error(std::string message, ErrorKind kind = ErrorKind::other);

  // A system error without context: "<system text> (os error N)".
  static Error from_errno(int code);
  static Error from_error_code(const std::error_code& code);
  static ErrorKind kind_of_errno(int code);

  // Puts `message` on top; the kind and OS code of the cause are kept.
  Error context(std::string message) &&;
  Error& add_context(std::string message);

  const std::string& message() const { return chain_.front(); }
  const std::vector<std::string>& chain() const { return chain_; }
  ErrorKind kind() const { return kind_; }
  int os_code() const { return os_code_; }

  // Tool results: every message joined by ": ".
  std::string single_line() const;
  // Process exit: the top message, then a "Caused by:" block.
  std::string report() const;

  // Replaces the top message (used where a wrapper owns the wording).
  void set_message(std::string message) { chain_.front() = std::move(message); }

 private:
  std::vector<std::string> chain_;
  ErrorKind kind_;
  int os_code_ = 0;
};

// A refusal of the caller's input, the error most checks return.
inline Error refusal(std::string_view message) { return Error(std::string(message), ErrorKind::invalid_input); }

}  // namespace zuvo
