// Stands in for the macOS programs that pellan runs, acting on the name it runs
// under. A program stand-in records its call and plays the next scripted answer
// of its queue (none queued: exit 0, no output); `kadrel` records the process it
// was started in and exits 0. Stand-ins only answer: every decision is pellan's.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "standins/macos/standin_records.h"

extern char** environ;

namespace {

using namespace zuvo::standins;

// The programs that record their call and play an answer; CMakeLists.txt links each name.
constexpr std::string_view kProgramNames[] = {"osascript", "open"};

std::string g_name = "macos-standin";

[[noreturn]] void fail(const std::string& what, int error = 0) {
  std::string line = "macos stand-in " + g_name + ": " + what;
  if (error != 0) line += std::string(": ") + std::strerror(error);
  line += "\n";
  (void)!::write(STDERR_FILENO, line.data(), line.size());
  ::_exit(125);
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) fail("cannot write", errno);
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

std::string read_all(int fd) {
  std::string out;
  char buffer[65536];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail("cannot read", errno);
    if (got == 0) return out;
    out.append(buffer, static_cast<std::size_t>(got));
  }
}

// Read before this program opens anything of its own.
std::vector<long> open_descriptors() {
  std::vector<long> out;
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr) fail("cannot list /proc/self/fd", errno);
  while (const dirent* entry = ::readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    const long fd = std::strtol(entry->d_name, nullptr, 10);
    if (fd != ::dirfd(folder)) out.push_back(fd);
  }
  ::closedir(folder);
  return out;
}

// An open file locked exclusively, so concurrent stand-ins take turns.
int open_locked(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) fail("cannot lock " + path, errno);
  }
  return fd;
}

void log_call(const std::string& state, int argc, char** argv) {
  RecordedCall call{g_name, static_cast<long>(::getppid()), {}};
  for (int i = 1; i < argc; ++i) call.args.emplace_back(argv[i]);
  const std::string path = state + "/" + std::string(kCallLogName);
  const int fd = open_locked(path, O_WRONLY | O_CREAT | O_APPEND);
  if (fd < 0) fail("cannot open " + path, errno);
  write_all(fd, encode_call(call));
  ::close(fd);
}

ScriptedAnswer next_answer(const std::string& state) {
  const std::string path = state + "/" + answers_file_name(g_name);
  const int fd = open_locked(path, O_RDWR);
  if (fd < 0 && errno == ENOENT) return {};
  if (fd < 0) fail("cannot open " + path, errno);
  const std::string queue = read_all(fd);
  std::size_t pos = 0;
  auto answer = decode_answer(queue, pos);
  if (!answer) {
    if (!queue.empty()) fail("malformed answer queue " + path);
    ::close(fd);
    return {};
  }
  if (::ftruncate(fd, 0) != 0) fail("cannot truncate " + path, errno);
  if (::lseek(fd, 0, SEEK_SET) != 0) fail("cannot rewind " + path, errno);
  write_all(fd, std::string_view(queue).substr(pos));
  ::close(fd);
  return *answer;
}

int play(const ScriptedAnswer& answer) {
  write_all(STDOUT_FILENO, answer.stdout_bytes);
  write_all(STDERR_FILENO, answer.stderr_bytes);
  if (answer.signal != 0) {
    ::signal(answer.signal, SIG_DFL);
    ::raise(answer.signal);
    fail("signal " + std::to_string(answer.signal) + " did not end the process");
  }
  return answer.exit_code;
}

int record_engine(const std::string& state, int argc, std::vector<long> descriptors) {
  EngineRecord record;
  record.pid = ::getpid();
  record.parent_pid = ::getppid();
  char* folder = ::getcwd(nullptr, 0);
  if (folder == nullptr) fail("cannot read the working folder", errno);
  record.working_folder = folder;
  std::free(folder);
  record.argument_count = argc - 1;
  for (char** entry = environ; *entry != nullptr; ++entry) record.environment.emplace_back(*entry);
  record.descriptors = std::move(descriptors);

  const std::string path = state + "/" + std::string(kEngineRecordName);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) fail("cannot create " + path, errno);
  write_all(fd, encode_engine_record(record));
  ::close(fd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> descriptors = open_descriptors();
  if (argc > 0) {
    const std::string_view called = argv[0];
    const auto slash = called.rfind('/');
    g_name = std::string(slash == std::string_view::npos ? called : called.substr(slash + 1));
  }
  const char* state = std::getenv(kStateVariable);
  if (state == nullptr) fail(std::string(kStateVariable) + " is not set");

  if (g_name == "kadrel") return record_engine(state, argc, std::move(descriptors));
  for (const auto program : kProgramNames) {
    if (g_name != program) continue;
    log_call(state, argc, argv);
    return play(next_answer(state));
  }
  fail("no stand-in by this name");
}
