// The one table of macOS programs that `pellan` runs. No flow spells a program
// path: each asks the table, and a program the table lacks fails the step with
// "{name} is not available on this system".
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/async.h"
#include "base/result.h"
#include "platform/child_process.h"

namespace zuvo::pellan {

enum class SystemProgram : std::uint8_t { osascript, open, plist_buddy, codesign, launchctl, id };

struct SystemProgramName {
  SystemProgram program;
  std::string_view name;
  // Where macOS keeps it.
  std::string_view macos_path;
};

inline constexpr std::array kSystemProgramNames{
    SystemProgramName{SystemProgram::osascript, "osascript", "/usr/bin/osascript"},
    SystemProgramName{SystemProgram::open, "open", "/usr/bin/open"},
    SystemProgramName{SystemProgram::plist_buddy, "PlistBuddy", "/usr/libexec/PlistBuddy"},
    SystemProgramName{SystemProgram::codesign, "codesign", "/usr/bin/codesign"},
    SystemProgramName{SystemProgram::launchctl, "launchctl", "/bin/launchctl"},
    SystemProgramName{SystemProgram::id, "id", "/usr/bin/id"},
};

std::string_view system_program_name(SystemProgram program);

class SystemPrograms {
 public:
  // An empty table: every step that needs a program fails naming it.
  SystemPrograms() = default;
  // Every program at its macOS path.
  static SystemPrograms at_macos_paths();
  // Every program under its own name in `folder` (the tests' stand-ins).
  static SystemPrograms in_folder(const std::filesystem::path& folder);

  SystemPrograms& set(SystemProgram program, std::filesystem::path path);
  Result<std::filesystem::path> path_of(SystemProgram program) const;

 private:
  std::map<SystemProgram, std::filesystem::path> paths_;
};

// This build's table: the macOS paths on macOS; on other systems the build
// tree's stand-ins when the build was configured with them, else empty.
SystemPrograms built_in_system_programs();

// Runs one program of the table with `args` and standard input from /dev/null,
// capturing both outputs. Fails when the table lacks it or it cannot be started.
Task<Result<platform::ChildOutput>> run_system_program(SystemPrograms programs, SystemProgram program,
                                                       std::vector<std::string> args);

}  // namespace zuvo::pellan
