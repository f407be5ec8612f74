#include "platform/process_spawn.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

extern char** environ;

namespace zuvo::platform {
namespace {

// The child runs on this stack only until exec; it calls nothing deep.
constexpr std::size_t kChildStackBytes = 128 * 1024;
constexpr int kStandardStreams = 3;

struct Pipe {
  Fd read;
  Fd write;
};

Result<Pipe> make_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return Error::from_errno(errno);
  return Pipe{Fd(ends[0]), Fd(ends[1])};
}

// Everything the child does between clone and exec, prepared in full by the parent:
// the child shares the parent's memory until it execs, so it may only make
// async-signal-safe calls and must not allocate.
struct ChildPlan {
  const char* program = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  // The descriptors that become the child's standard input, output and error.
  int streams[kStandardStreams] = {-1, -1, -1};
  const char* working_directory = nullptr;
  pid_t parent = -1;
  bool detached = false;
  bool dies_with_parent = true;
  // Signals the engine handles or ignores on its own account; a child starts with their defaults.
  const int* default_signals = nullptr;
  std::size_t default_signal_count = 0;
  sigset_t child_mask{};
  // Where closing one by one stops on kernels without close_range.
  int open_max = 1024;
  // Set by the child when a step before exec fails; read by the parent once the child has left.
  int error = 0;
};

[[noreturn]] __attribute__((no_sanitize("address", "undefined"))) void child_fails(ChildPlan* plan, int error) {
  plan->error = error;
  ::_exit(127);
}

__attribute__((no_sanitize("address", "undefined"))) int child_main(void* argument) {
  auto* plan = static_cast<ChildPlan*>(argument);
  // A handler of the engine's must not run in here (the memory is shared), and exec would
  // reset handled signals anyway; ignored SIGPIPE would otherwise outlive the exec.
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  for (std::size_t i = 0; i < plan->default_signal_count; ++i) ::sigaction(plan->default_signals[i], &defaults, nullptr);
  if (plan->detached) {
    // Leaves the starter's session and process group, so it may end at once.
    if (::setsid() < 0) child_fails(plan, errno);
  } else if (plan->dies_with_parent) {
    // Children die with the engine, however it ends: a SIGKILLed engine cannot kill them itself.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) child_fails(plan, errno);
    // The engine may have died before the line above took effect; nobody waits for us then.
    if (::getppid() != plan->parent) ::_exit(127);
  }
  for (int target = 0; target < kStandardStreams; ++target) {
    const int source = plan->streams[target];
    if (source == target) {
      if (::fcntl(source, F_SETFD, 0) != 0) child_fails(plan, errno);
    } else if (::dup2(source, target) < 0) {
      child_fails(plan, errno);
    }
  }
  // Nothing else of the engine's leaks into the child, close-on-exec or not.
  if (::close_range(kStandardStreams, ~0U, 0) != 0) {
    if (errno != ENOSYS) child_fails(plan, errno);
    for (int fd = kStandardStreams; fd < plan->open_max; ++fd) ::close(fd);
  }
  if (plan->working_directory != nullptr && ::chdir(plan->working_directory) != 0) child_fails(plan, errno);
  ::sigprocmask(SIG_SETMASK, &plan->child_mask, nullptr);
  ::execve(plan->program, plan->argv, plan->envp);
  child_fails(plan, errno);
}

// The signals whose disposition the engine changed: handled ones, and SIGPIPE, which it ignores.
std::vector<int> signals_to_default() {
  std::vector<int> out = {SIGPIPE};
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal == SIGPIPE || signal == SIGKILL || signal == SIGSTOP) continue;
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0) continue;  // glibc's own signals
    if (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN) out.push_back(signal);
  }
  return out;
}

// clone(CLONE_VM | CLONE_VFORK), as posix_spawn does inside: the calling thread waits
// until the child has exec'd or failed, and no lock of another thread can hang the child.
// posix_spawn itself cannot set a parent-death signal.
Result<pid_t> clone_and_exec(ChildPlan& plan) {
  void* stack = ::mmap(nullptr, kChildStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                       -1, 0);
  if (stack == MAP_FAILED) return Error::from_errno(errno);
  // No handler of the engine's may run in the child before it has reset them.
  sigset_t all, previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = ::clone(child_main, static_cast<char*>(stack) + kChildStackBytes, CLONE_VM | CLONE_VFORK | SIGCHLD,
                            &plan);
  const int clone_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::munmap(stack, kChildStackBytes);
  if (pid < 0) return Error::from_errno(clone_error);
  if (plan.error != 0) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return Error::from_errno(plan.error);
  }
  return pid;
}

}  // namespace

Result<SpawnedChild> spawn_child(const std::filesystem::path& executable, const ChildCommand& command) {
  // A NUL would cut the text short at it: the program is then not there, an argument is refused.
  if (path_holds_nul(executable)) return Error::from_errno(ENOENT);
  if (command.working_directory && path_holds_nul(*command.working_directory)) return Error::from_errno(ENOENT);
  for (const auto& arg : command.args) {
    if (arg.find('\0') != std::string::npos) return Error("child process argument contains a NUL byte", ErrorKind::invalid_input);
  }
  if (command.environment) {
    for (const auto& entry : *command.environment) {
      if (entry.find('\0') != std::string::npos || entry.find('=') == std::string::npos) {
        return Error("child process environment entry is not NAME=value", ErrorKind::invalid_input);
      }
    }
  }

  SpawnedChild child;
  // The child's ends live until the spawn is done; the parent's ends go back to the caller.
  std::vector<Fd> child_ends;
  const auto null_for = [&](int flags) -> Result<int> {
    Fd device(::open("/dev/null", flags | O_CLOEXEC));
    if (!device.valid()) return Error::from_errno(errno);
    const int fd = device.get();
    child_ends.push_back(std::move(device));
    return fd;
  };
  ChildPlan plan;
  if (command.stdin_bytes || command.stdin_streamed) {
    Pipe input = ZUVO_TRY(make_pipe());
    plan.streams[STDIN_FILENO] = input.read.get();
    child_ends.push_back(std::move(input.read));
    child.stdin_write = std::move(input.write);
  } else {
    plan.streams[STDIN_FILENO] = ZUVO_TRY(null_for(O_RDONLY));
  }
  int output_file = -1;
  if (command.output_file) {
    // Above the standard streams, so setting them up in order cannot overwrite it.
    Fd above(::fcntl(*command.output_file, F_DUPFD_CLOEXEC, kStandardStreams));
    if (!above.valid()) return Error::from_errno(errno);
    output_file = above.get();
    child_ends.push_back(std::move(above));
  }
  const auto route_output = [&](bool discard, int target, Fd& parent_end) -> Status {
    if (output_file >= 0) {
      plan.streams[target] = output_file;
      return ok_status();
    }
    if (discard) {
      plan.streams[target] = ZUVO_TRY(null_for(O_WRONLY));
      return ok_status();
    }
    Pipe output = ZUVO_TRY(make_pipe());
    plan.streams[target] = output.write.get();
    child_ends.push_back(std::move(output.write));
    parent_end = std::move(output.read);
    return ok_status();
  };
  ZUVO_TRY(route_output(command.discard_stdout, STDOUT_FILENO, child.stdout_read));
  if (command.inherit_stderr && output_file < 0) {
    plan.streams[STDERR_FILENO] = STDERR_FILENO;
  } else {
    ZUVO_TRY(route_output(command.discard_stderr, STDERR_FILENO, child.stderr_read));
  }

  std::vector<char*> argv;
  argv.reserve(command.args.size() + 2);
  argv.push_back(const_cast<char*>(executable.c_str()));
  for (const auto& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (command.environment) {
    envp.reserve(command.environment->size() + 1);
    for (const auto& entry : *command.environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
  }
  const std::vector<int> defaults = signals_to_default();

  plan.program = executable.c_str();
  plan.argv = argv.data();
  plan.envp = command.environment ? envp.data() : environ;
  plan.working_directory = command.working_directory ? command.working_directory->c_str() : nullptr;
  plan.parent = ::getpid();
  plan.detached = command.detached;
  plan.dies_with_parent = !command.detached && !command.outlives_parent;
  plan.default_signals = defaults.data();
  plan.default_signal_count = defaults.size();
  sigemptyset(&plan.child_mask);
  if (const long open_max = ::sysconf(_SC_OPEN_MAX); open_max > 0) plan.open_max = static_cast<int>(open_max);
  child.pid = ZUVO_TRY(clone_and_exec(plan));
  return child;
}

}  // namespace zuvo::platform
