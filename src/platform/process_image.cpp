/*
 * Lists the current environment and swaps the running program for another. The swap first refuses
 * text that a C string cannot carry, then changes folder, then builds the pointer arrays and calls
 * execve. Refused text therefore leaves the process as it was, while a failed execve leaves it in
 * the new folder.
 */
#include "platform/process_image.h"

#include <unistd.h>

#include <cerrno>

#include "base/text.h"
#include "platform/files.h"

extern char** environ;

namespace zuvo::platform {
namespace {

// The pointers borrow the strings' own storage, so `items` must outlive the result and stay
// unchanged meanwhile. The final null is how execve finds the end of the list.
std::vector<char*> null_terminated(const std::vector<std::string>& items) {
  std::vector<char*> out;
  out.reserve(items.size() + 1);
  for (const auto& item : items) out.push_back(const_cast<char*>(item.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::vector<std::string> current_environment_entries() {
  std::vector<std::string> out;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) out.emplace_back(*entry);
  return out;
}

Error replace_process_image(const std::filesystem::path& program, const std::vector<std::string>& args,
                            const std::vector<std::string>& environment, const std::filesystem::path& working_folder) {
  // A NUL would cut the text short at it: such a path names nothing, such an argument is refused.
  if (path_holds_nul(program) || path_holds_nul(working_folder)) return Error::from_errno(ENOENT);
  for (const auto* list : {&args, &environment}) {
    for (const auto& item : *list) {
      if (item.find('\0') != std::string::npos) {
        return Error("process argument or environment entry contains a NUL byte", ErrorKind::invalid_input);
      }
    }
  }
  // This comes before execve, so a relative `program` is looked up from the new folder.
  if (::chdir(working_folder.c_str()) != 0) {
    return Error::from_errno(errno).context("cannot change to the folder " + utf8_lossy(working_folder.native()));
  }
  std::vector<std::string> argv_items;
  argv_items.reserve(args.size() + 1);
  argv_items.push_back(program.native());
  argv_items.insert(argv_items.end(), args.begin(), args.end());
  const auto argv = null_terminated(argv_items);
  const auto envp = null_terminated(environment);
  ::execve(program.c_str(), argv.data(), envp.data());
  return Error::from_errno(errno);
}

}  // namespace zuvo::platform
