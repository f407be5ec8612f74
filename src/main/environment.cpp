/*
 * Reads process variables and renders raw bytes as quoted, printable text for error messages. The
 * quoting walks the bytes from the front: a strict UTF-8 decoder judges the next sequence, and the
 * length it gives decides between a hex escape, the ASCII escapes and a copy of the whole
 * sequence. Each pass drops at least one byte, so the loop ends on any input.
 */
#include "main/environment.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace zuvo {
namespace {

struct Decoded {
  std::size_t length = 0;  // 0 for an invalid sequence
  std::uint32_t code = 0;
};

// The valid UTF-8 sequence at the start of `bytes`, if any.
Decoded decode_one(std::string_view bytes) {
  // The caller must pass at least one byte, as the first is read unchecked.
  const auto lead = static_cast<unsigned char>(bytes[0]);
  std::size_t length = 0;
  std::uint32_t minimum = 0;
  std::uint32_t code = 0;
  if (lead < 0x80) return {1, lead};
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, minimum = 0x80, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, minimum = 0x800, code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, minimum = 0x10000, code = lead & 0x07;
  } else {
    return {};
  }
  if (bytes.size() < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) return {};
    code = (code << 6) | (next & 0x3F);
  }
  // Well-formed continuation bytes are not enough. E0 80 80 decodes to 0, below the three-byte
  // minimum of 0x800, and ED A0 80 to the surrogate 0xD800, so both are invalid.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return {length, code};
}

void append_unicode_escape(std::string& out, std::uint32_t code) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\u{%x}", code);
  out += buffer;
}

void append_escaped_ascii(std::string& out, char c) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\0': out += "\\0"; return;
    default: break;
  }
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte == 0x7F) {
    append_unicode_escape(out, byte);
    return;
  }
  out += c;
}

}  // namespace

EnvironmentLookup process_environment() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    // Copied at once, because a later change to the environment may invalidate what getenv points
    // to.
    return std::string(value);
  };
}

std::string quote_os_string(std::string_view bytes) {
  std::string out = "\"";
  while (!bytes.empty()) {
    const Decoded one = decode_one(bytes);
    if (one.length == 0) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned char>(bytes[0]));
      out += buffer;
      // Only the offending byte is dropped, so decoding resumes right behind it: E2 28 comes out
      // as \xE2 followed by a plain "(".
      bytes.remove_prefix(1);
      continue;
    }
    if (one.length == 1) {
      append_escaped_ascii(out, bytes[0]);
    } else if (one.code <= 0x9F) {
      append_unicode_escape(out, one.code);  // C1 controls
    } else {
      out.append(bytes.substr(0, one.length));
    }
    bytes.remove_prefix(one.length);
  }
  out += '"';
  return out;
}

}  // namespace zuvo
