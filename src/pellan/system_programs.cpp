#include "pellan/system_programs.h"

#include <string>

namespace zuvo::pellan {

std::string_view system_program_name(SystemProgram program) {
  for (const auto& entry : kSystemProgramNames) {
    if (entry.program == program) return entry.name;
  }
  return "unknown program";
}

SystemPrograms SystemPrograms::at_macos_paths() {
  SystemPrograms table;
  for (const auto& entry : kSystemProgramNames) table.set(entry.program, std::filesystem::path(entry.macos_path));
  return table;
}

SystemPrograms SystemPrograms::in_folder(const std::filesystem::path& folder) {
  SystemPrograms table;
  for (const auto& entry : kSystemProgramNames) table.set(entry.program, folder / entry.name);
  return table;
}

SystemPrograms& SystemPrograms::set(SystemProgram program, std::filesystem::path path) {
  paths_[program] = std::move(path);
  return *this;
}

Result<std::filesystem::path> SystemPrograms::path_of(SystemProgram program) const {
  const auto found = paths_.find(program);
  if (found == paths_.end()) {
    return Error(std::string(system_program_name(program)) + " is not available on this system",
                 ErrorKind::unsupported);
  }
  return found->second;
}

SystemPrograms built_in_system_programs() {
#if defined(__APPLE__)
  return SystemPrograms::at_macos_paths();
#elif defined(ZUVO_PELLAN_STANDIN_DIR)
  // Set only by the test build: a release build never runs a stand-in.
  return SystemPrograms::in_folder(ZUVO_PELLAN_STANDIN_DIR);
#else
  // On Debian /usr/bin/open may be openvt: never guess at a macOS program.
  return SystemPrograms();
#endif
}

Task<Result<platform::ChildOutput>> run_system_program(SystemPrograms programs, SystemProgram program,
                                                       std::vector<std::string> args) {
  platform::ChildCommand command;
  command.program = ZUVO_CO_TRY(programs.path_of(program));
  command.args = std::move(args);
  // The system's programs say a line or two, and callers read their whole message.
  command.keep_stderr_line = platform::every_line;
  auto run = platform::run_child(std::move(command));
  auto ran = co_await std::move(run);
  co_return std::move(ran).context("cannot run " + std::string(system_program_name(program)));
}

}  // namespace zuvo::pellan
