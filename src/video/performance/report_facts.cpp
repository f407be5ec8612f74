/*
 * Collects facts about FFmpeg, the host and the engine executable for the report, turning each
 * failure into an empty value or a reason code. gather_host_facts runs two sysctl children and the
 * hashing of the executable together, then parses the memory size from its text. FFmpeg's version
 * takes a separate path, from the output of a check that has already run.
 */
#include "video/performance/report_facts.h"

#include <limits>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "base/text.h"
#include "platform/child_process.h"
#include "video/workspace/file_stamp.h"

namespace zuvo {
namespace {

constexpr std::size_t kVersionWordIndex = 2;
constexpr std::string_view kChipKey = "machdep.cpu.brand_string";
constexpr std::string_view kMemorySizeKey = "hw.memsize";

// The child's standard output as text, or none when it did not run successfully.
Task<std::optional<std::string>> successful_stdout(platform::ChildCommand command) {
  command.discard_stderr = true;
  auto output = co_await platform::run_child(std::move(command));
  if (!output.ok() || !output->exit.success()) co_return std::nullopt;
  co_return utf8_lossy(output->stdout_bytes);
}

}  // namespace

std::optional<std::string> ffmpeg_version_from_output(std::string_view stdout_bytes) {
  const std::string text = utf8_lossy(stdout_bytes);
  const auto words = split_unicode_whitespace(text);
  if (words.size() <= kVersionWordIndex) return std::nullopt;
  return std::string(words[kVersionWordIndex]);
}

// Signs other than one leading "+", spaces and an empty number are refused, while leading zeros
// are accepted: "007" gives 7.
std::optional<std::uint64_t> parse_u64_decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since unsigned overflow would wrap silently. With value
    // 1844674407370955161, a next digit of 5 gives exactly the maximum and passes, while 6 is
    // refused.
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::string> ffmpeg_version_from_check(const CheckedToolOutput& checked) {
  if (!checked.check.ok() || !checked.stdout_bytes) return std::nullopt;
  return ffmpeg_version_from_output(*checked.stdout_bytes);
}

Task<std::optional<std::string>> run_sysctl(std::filesystem::path sysctl_program, std::string key) {
  platform::ChildCommand command;
  command.program = std::move(sysctl_program);
  // With -n sysctl prints the value without its key, so only the surrounding white space is left
  // to trim.
  command.args = {"-n", std::move(key)};
  const auto text = co_await successful_stdout(std::move(command));
  if (!text) co_return std::nullopt;
  co_return std::string(trim_unicode_whitespace(*text));
}

// Exactly one of the two fields is set on return: the digest, or the reason there is none.
BinaryStamp stamp_engine_binary(const Result<std::filesystem::path>& executable) {
  if (!executable.ok()) return {std::nullopt, BinaryHashUnavailable::executable_location};
  auto digest = sha256_file(*executable);
  if (!digest.ok()) return {std::nullopt, BinaryHashUnavailable::executable_read};
  return {std::move(digest).value(), std::nullopt};
}

// Wraps the blocking hash in a task so it can be joined with the sysctl tasks. The argument is
// taken by value so that the coroutine owns it when it runs.
static Task<BinaryStamp> stamp_engine_binary_beside(Result<std::filesystem::path> executable) {
  co_return stamp_engine_binary(executable);
}

Task<ReportFacts> gather_host_facts(HostFactSources sources) {
  using namespace asio::experimental::awaitable_operators;
  auto chip = run_sysctl(sources.sysctl_program, std::string(kChipKey));
  auto memory = run_sysctl(sources.sysctl_program, std::string(kMemorySizeKey));
  // Last: the children are started before the hashing takes this worker.
  auto stamping = stamp_engine_binary_beside(std::move(sources.executable));
  auto [chip_text, memory_text, binary] = co_await (std::move(chip) && std::move(memory) && std::move(stamping));
  ReportFacts facts;
  facts.binary = std::move(binary);
  facts.chip = std::move(chip_text);
  // parse_u64_decimal refuses white space, so this relies on run_sysctl having trimmed the
  // trailing newline.
  if (memory_text) facts.memory_bytes = parse_u64_decimal(*memory_text);
  co_return facts;
}

}  // namespace zuvo
