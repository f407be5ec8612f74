#include "platform/process_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

extern char** environ;

namespace zuvo::platform {
namespace {

struct Pipe {
  Fd read;
  Fd write;
};

Result<Pipe> make_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return Error::from_errno(errno);
  return Pipe{Fd(ends[0]), Fd(ends[1])};
}

// posix_spawn's file actions and attributes, destroyed with the object.
class SpawnPlan {
 public:
  SpawnPlan() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attributes_);
  }
  ~SpawnPlan() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnPlan(const SpawnPlan&) = delete;
  SpawnPlan& operator=(const SpawnPlan&) = delete;

  // Each call records its first failure; `status` reports it.
  void dup_to(int fd, int target) { note(::posix_spawn_file_actions_adddup2(&actions_, fd, target)); }
  void null_to(int target, int flags) {
    note(::posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", flags, 0));
  }
  void change_directory(const std::filesystem::path& folder) {
    note(::posix_spawn_file_actions_addchdir_np(&actions_, folder.c_str()));
  }
  void close_from(int lowest) { note(::posix_spawn_file_actions_addclosefrom_np(&actions_, lowest)); }
  // The engine ignores SIGPIPE and may block signals on its threads; a child starts clean.
  void default_signals() {
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t none;
    sigemptyset(&none);
    note(::posix_spawnattr_setsigdefault(&attributes_, &defaults));
    note(::posix_spawnattr_setsigmask(&attributes_, &none));
    note(::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
  }

  Result<pid_t> spawn(const std::filesystem::path& executable, const std::vector<std::string>& args) {
    if (first_error_ != 0) return Error::from_errno(first_error_);
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, executable.c_str(), &actions_, &attributes_, argv.data(), environ);
    if (error != 0) return Error::from_errno(error);
    return pid;
  }

 private:
  void note(int error) {
    if (first_error_ == 0) first_error_ = error;
  }

  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
  int first_error_ = 0;
};

}  // namespace

Result<SpawnedChild> spawn_child(const std::filesystem::path& executable, const ChildCommand& command) {
  SpawnPlan plan;
  SpawnedChild child;
  // The child's ends live until the spawn is done; the parent's ends go back to the caller.
  std::vector<Fd> child_ends;

  if (command.stdin_bytes) {
    Pipe input = ZUVO_TRY(make_pipe());
    plan.dup_to(input.read.get(), STDIN_FILENO);
    child_ends.push_back(std::move(input.read));
    child.stdin_write = std::move(input.write);
  } else {
    plan.null_to(STDIN_FILENO, O_RDONLY);
  }
  const auto route_output = [&](bool discard, int target, Fd& parent_end) -> Status {
    if (discard) {
      plan.null_to(target, O_WRONLY);
      return ok_status();
    }
    Pipe output = ZUVO_TRY(make_pipe());
    plan.dup_to(output.write.get(), target);
    child_ends.push_back(std::move(output.write));
    parent_end = std::move(output.read);
    return ok_status();
  };
  ZUVO_TRY(route_output(command.discard_stdout, STDOUT_FILENO, child.stdout_read));
  ZUVO_TRY(route_output(command.discard_stderr, STDERR_FILENO, child.stderr_read));
  // Nothing else of the engine's leaks into the child, close-on-exec or not.
  plan.close_from(STDERR_FILENO + 1);
  if (command.working_directory) plan.change_directory(*command.working_directory);
  plan.default_signals();

  child.pid = ZUVO_TRY(plan.spawn(executable, command.args));
  return child;
}

}  // namespace zuvo::platform
