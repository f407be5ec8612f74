#include "support/macos_standins.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "support/stub_program.h"
#include "support/temp_workspace.h"

namespace zuvo::testing {

standins::ScriptedAnswer standin_prints(std::string stdout_bytes) {
  standins::ScriptedAnswer answer;
  answer.stdout_bytes = std::move(stdout_bytes);
  return answer;
}

standins::ScriptedAnswer standin_exits(int code, std::string stderr_bytes) {
  standins::ScriptedAnswer answer;
  answer.exit_code = code;
  answer.stderr_bytes = std::move(stderr_bytes);
  return answer;
}

standins::ScriptedAnswer standin_killed(int signal) {
  standins::ScriptedAnswer answer;
  answer.signal = signal;
  return answer;
}

std::filesystem::path macos_standin(std::string_view program) {
  return std::filesystem::path(ZUVO_MACOS_STANDIN_DIR) / program;
}

MacosStandins::MacosStandins(std::filesystem::path state_folder) : state_folder_(std::move(state_folder)) {
  std::filesystem::create_directories(state_folder_);
}

std::string MacosStandins::environment_entry() const {
  return std::string(standins::kStateVariable) + "=" + state_folder_.native();
}

// Append mode keeps answers queued earlier ahead of the new one. The folder must exist by now,
// which the constructor sees to.
void MacosStandins::queue(std::string_view program, standins::ScriptedAnswer answer) const {
  std::ofstream out(state_folder_ / standins::answers_file_name(program), std::ios::binary | std::ios::app);
  out << standins::encode_answer(answer);
  // A file that did not open leaves the stream failed, so this check catches that too.
  if (!out) throw std::runtime_error("cannot queue an answer for " + std::string(program));
}

std::vector<standins::RecordedCall> MacosStandins::calls() const {
  const auto log = state_folder_ / standins::kCallLogName;
  if (!std::filesystem::exists(log)) return {};
  auto calls = standins::decode_calls(read_file(log));
  if (!calls) throw std::runtime_error("malformed stand-in call log " + log.string());
  return std::move(*calls);
}

standins::EngineRecord MacosStandins::engine_record() const {
  const auto path = state_folder_ / standins::kEngineRecordName;
  if (!std::filesystem::exists(path)) {
    // ADD_FAILURE marks the test as failed without leaving it, so the caller goes on with an empty
    // record.
    ADD_FAILURE() << "the recording kadrel did not run";
    return {};
  }
  auto record = standins::decode_engine_record(read_file(path));
  if (!record) throw std::runtime_error("malformed engine record " + path.string());
  return std::move(*record);
}

std::filesystem::path MacosStandins::wrapper(const std::filesystem::path& folder, std::string_view program) const {
  const std::string variable = standins::kStateVariable;
  return write_stub_program(folder / program, variable + "=" + shell_quoted(state_folder_.native()) + "\nexport " +
                                                  variable + "\nexec " + shell_quoted(macos_standin(program).native()) +
                                                  " \"$@\"");
}

}  // namespace zuvo::testing
