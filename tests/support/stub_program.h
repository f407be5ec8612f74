// Small executable scripts that stand in for a program where the real one
// cannot be made to misbehave (exit with a status, die by a signal, leave a trace).
#pragma once

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace zuvo::testing {

// Writes `#!/bin/sh` and `body` to `path` and makes it executable.
inline std::filesystem::path write_stub_program(const std::filesystem::path& path, const std::string& body) {
  std::filesystem::create_directories(path.parent_path());
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "#!/bin/sh\n" << body << "\n";
    if (!out) throw std::runtime_error("cannot write " + path.string());
  }
  std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                         std::filesystem::perms::others_exec);
  return path;
}

// `text` single-quoted for the stub's shell: ' becomes '\''.
inline std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Writes `folder`/ffmpeg, which appends its arguments to `log`, one a line, then runs the
// real FFmpeg with them.
inline std::filesystem::path write_argument_logging_ffmpeg(const std::filesystem::path& folder,
                                                           const std::filesystem::path& log) {
  return write_stub_program(folder / "ffmpeg",
                            "printf '%s\\n' \"$@\" >> " + shell_quoted(log.string()) + "\nexec ffmpeg \"$@\"");
}

}  // namespace zuvo::testing
