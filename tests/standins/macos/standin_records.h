// The files through which the macOS stand-ins and the tests talk: the call log,
// the answer queues and the recording engine's record, all in the state folder
// named by ZUVO_MACOS_STANDIN_STATE. Every item is a field "<length>:<bytes>\n",
// so any byte passes unchanged, line feeds included.
#pragma once

#include <charconv>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuvo::standins {

inline constexpr const char* kStateVariable = "ZUVO_MACOS_STANDIN_STATE";
inline constexpr std::string_view kCallLogName = "calls.log";
inline constexpr std::string_view kEngineRecordName = "kadrel.record";
// codesign's stand-in reads the app it is given from this file inside it: "valid" or
// "invalid" on the first line, then the exact standard error of "--display".
inline constexpr std::string_view kCodesignStateUnderApp = "Contents/codesign-standin-state";

inline std::string answers_file_name(std::string_view program) { return std::string(program) + ".answers"; }

inline void append_field(std::string& out, std::string_view bytes) {
  out += std::to_string(bytes.size());
  out += ':';
  out += bytes;
  out += '\n';
}

// The field at `pos`, moving past it; none at the end or in a malformed text.
inline std::optional<std::string> read_field(std::string_view text, std::size_t& pos) {
  const auto colon = text.find(':', pos);
  if (colon == std::string_view::npos) return std::nullopt;
  std::size_t length = 0;
  const auto parsed = std::from_chars(text.data() + pos, text.data() + colon, length);
  if (parsed.ec != std::errc() || parsed.ptr != text.data() + colon) return std::nullopt;
  if (text.size() - colon - 1 < length + 1 || text[colon + 1 + length] != '\n') return std::nullopt;
  std::string out(text.substr(colon + 1, length));
  pos = colon + 1 + length + 1;
  return out;
}

inline std::optional<long> read_number(std::string_view text, std::size_t& pos) {
  const auto field = read_field(text, pos);
  if (!field) return std::nullopt;
  long value = 0;
  const auto parsed = std::from_chars(field->data(), field->data() + field->size(), value);
  if (parsed.ec != std::errc() || parsed.ptr != field->data() + field->size()) return std::nullopt;
  return value;
}

// A file a stand-in writes (replacing it) before it answers: how Sparkle's stand-in
// installs a bundle or leaves an installer service registered.
struct FileWrite {
  std::string path;
  std::string bytes;
};

inline constexpr int kLongestWaitSeconds = 60;

// One scripted answer: files written, a bounded wait, both outputs, then an exit
// status, or death by `signal` when it is not 0.
struct ScriptedAnswer {
  std::string stdout_bytes;
  std::string stderr_bytes;
  int exit_code = 0;
  int signal = 0;
  std::vector<FileWrite> writes;
  // When set, the stand-in waits until this path exists, at most kLongestWaitSeconds.
  std::string wait_for;
};

inline std::string encode_answer(const ScriptedAnswer& answer) {
  std::string out;
  append_field(out, std::to_string(answer.exit_code));
  append_field(out, std::to_string(answer.signal));
  append_field(out, answer.stdout_bytes);
  append_field(out, answer.stderr_bytes);
  append_field(out, std::to_string(answer.writes.size()));
  for (const auto& write : answer.writes) {
    append_field(out, write.path);
    append_field(out, write.bytes);
  }
  append_field(out, answer.wait_for);
  return out;
}

inline std::optional<ScriptedAnswer> decode_answer(std::string_view text, std::size_t& pos) {
  ScriptedAnswer answer;
  const auto exit_code = read_number(text, pos);
  const auto signal = exit_code ? read_number(text, pos) : std::nullopt;
  auto out = signal ? read_field(text, pos) : std::nullopt;
  auto err = out ? read_field(text, pos) : std::nullopt;
  const auto writes = err ? read_number(text, pos) : std::nullopt;
  if (!writes || *writes < 0) return std::nullopt;
  for (long i = 0; i < *writes; ++i) {
    auto path = read_field(text, pos);
    auto bytes = path ? read_field(text, pos) : std::nullopt;
    if (!bytes) return std::nullopt;
    answer.writes.push_back(FileWrite{std::move(*path), std::move(*bytes)});
  }
  auto wait_for = read_field(text, pos);
  if (!wait_for) return std::nullopt;
  answer.stdout_bytes = std::move(*out);
  answer.stderr_bytes = std::move(*err);
  answer.exit_code = static_cast<int>(*exit_code);
  answer.signal = static_cast<int>(*signal);
  answer.wait_for = std::move(*wait_for);
  return answer;
}

// One run of a program stand-in: its name, the caller's process id (the
// stand-in's parent) and every argument.
struct RecordedCall {
  std::string program;
  long caller_pid = 0;
  std::vector<std::string> args;
};

inline std::string encode_call(const RecordedCall& call) {
  std::string out;
  append_field(out, call.program);
  append_field(out, std::to_string(call.caller_pid));
  append_field(out, std::to_string(call.args.size()));
  for (const auto& arg : call.args) append_field(out, arg);
  return out;
}

// The whole log; none when any record in it is malformed.
inline std::optional<std::vector<RecordedCall>> decode_calls(std::string_view text) {
  std::vector<RecordedCall> calls;
  std::size_t pos = 0;
  while (pos < text.size()) {
    RecordedCall call;
    auto program = read_field(text, pos);
    const auto pid = program ? read_number(text, pos) : std::nullopt;
    const auto count = pid ? read_number(text, pos) : std::nullopt;
    if (!count || *count < 0) return std::nullopt;
    call.program = std::move(*program);
    call.caller_pid = *pid;
    for (long i = 0; i < *count; ++i) {
      auto arg = read_field(text, pos);
      if (!arg) return std::nullopt;
      call.args.push_back(std::move(*arg));
    }
    calls.push_back(std::move(call));
  }
  return calls;
}

// What the recording engine saw of the process it runs in.
struct EngineRecord {
  long pid = 0;
  long parent_pid = 0;
  std::string working_folder;
  long argument_count = 0;
  std::vector<std::string> environment;
  std::vector<long> descriptors;
};

inline std::string encode_engine_record(const EngineRecord& record) {
  std::string out;
  append_field(out, std::to_string(record.pid));
  append_field(out, std::to_string(record.parent_pid));
  append_field(out, record.working_folder);
  append_field(out, std::to_string(record.argument_count));
  append_field(out, std::to_string(record.environment.size()));
  for (const auto& entry : record.environment) append_field(out, entry);
  append_field(out, std::to_string(record.descriptors.size()));
  for (const long fd : record.descriptors) append_field(out, std::to_string(fd));
  return out;
}

inline std::optional<EngineRecord> decode_engine_record(std::string_view text) {
  EngineRecord record;
  std::size_t pos = 0;
  const auto pid = read_number(text, pos);
  const auto parent_pid = pid ? read_number(text, pos) : std::nullopt;
  auto folder = parent_pid ? read_field(text, pos) : std::nullopt;
  const auto argument_count = folder ? read_number(text, pos) : std::nullopt;
  const auto environment_size = argument_count ? read_number(text, pos) : std::nullopt;
  if (!environment_size) return std::nullopt;
  record.pid = *pid;
  record.parent_pid = *parent_pid;
  record.working_folder = std::move(*folder);
  record.argument_count = *argument_count;
  for (long i = 0; i < *environment_size; ++i) {
    auto entry = read_field(text, pos);
    if (!entry) return std::nullopt;
    record.environment.push_back(std::move(*entry));
  }
  const auto descriptor_count = read_number(text, pos);
  if (!descriptor_count) return std::nullopt;
  for (long i = 0; i < *descriptor_count; ++i) {
    const auto fd = read_number(text, pos);
    if (!fd) return std::nullopt;
    record.descriptors.push_back(*fd);
  }
  if (pos != text.size()) return std::nullopt;
  return record;
}

}  // namespace zuvo::standins
