// Stands in for the macOS programs that pellan runs, acting on the name it runs
// under. A program stand-in records its call and plays the next scripted answer
// of its queue; with none queued it exits 0 without output, except PlistBuddy
// (reads a small XML property list), codesign (reads its state file in the app)
// and id (prints the real user id). `kadrel` records the process it was started
// in and exits 0. Stand-ins only answer: every decision is pellan's, and none
// waits without bound.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standins/macos/standin_records.h"

extern char** environ;

namespace {

using namespace zuvo::standins;

// The programs that record their call and play an answer; CMakeLists.txt links each name.
constexpr std::string_view kProgramNames[] = {"osascript", "open", "PlistBuddy", "codesign",
                                              "launchctl", "id", "sparkle"};

// Selects the behaviour and the answer queue, and labels error messages; the initial value serves
// failures that happen before main has read argv[0].
std::string g_name = "macos-standin";

// Ends with 125, a status that none of the built-in answers return, so a broken test setup stands
// out from an ordinary refusal.
[[noreturn]] void fail(const std::string& what, int error = 0) {
  std::string line = "macos stand-in " + g_name + ": " + what;
  if (error != 0) line += std::string(": ") + std::strerror(error);
  line += "\n";
  (void)!::write(STDERR_FILENO, line.data(), line.size());
  ::_exit(125);
}

// A pipe may take only part of the bytes, so the accepted prefix is dropped and the rest is tried
// again; a call interrupted by a signal is repeated.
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
    // The listing includes the descriptor that opendir itself holds, which the caller did not pass
    // on, so it is left out.
    if (fd != ::dirfd(folder)) out.push_back(fd);
  }
  ::closedir(folder);
  return out;
}

// An open file locked exclusively, so concurrent stand-ins take turns.
int open_locked(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  // Leaves errno as open set it, so next_answer can tell a missing queue from a real failure. The
  // lock lasts until the descriptor is closed, which process exit also does.
  if (fd < 0) return -1;
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) fail("cannot lock " + path, errno);
  }
  return fd;
}

// Arguments start at 1, since the program name is stored separately. The lock is held over the
// whole record, so concurrent calls cannot mix their fields even when a write is split.
void log_call(const std::string& state, int argc, char** argv) {
  RecordedCall call{g_name, static_cast<long>(::getppid()), {}};
  for (int i = 1; i < argc; ++i) call.args.emplace_back(argv[i]);
  const std::string path = state + "/" + std::string(kCallLogName);
  const int fd = open_locked(path, O_WRONLY | O_CREAT | O_APPEND);
  if (fd < 0) fail("cannot open " + path, errno);
  write_all(fd, encode_call(call));
  ::close(fd);
}

// The next queued answer; none when the queue is empty or missing.
std::optional<ScriptedAnswer> next_answer(const std::string& state) {
  const std::string path = state + "/" + answers_file_name(g_name);
  const int fd = open_locked(path, O_RDWR);
  // The queue is opened without O_CREAT, so a program with no scripted answers ends here and
  // leaves no file behind.
  if (fd < 0 && errno == ENOENT) return std::nullopt;
  if (fd < 0) fail("cannot open " + path, errno);
  const std::string queue = read_all(fd);
  std::size_t pos = 0;
  auto answer = decode_answer(queue, pos);
  // Decoding fails on an empty queue as well as on a damaged one; only leftover bytes that do not
  // form an answer are an error.
  if (!answer) {
    if (!queue.empty()) fail("malformed answer queue " + path);
    ::close(fd);
    return std::nullopt;
  }
  // Takes the first answer off by writing the rest back: if it ends at byte 25 of 40, the last 15
  // bytes move to the start. Truncating does not move the file offset, so without the rewind they
  // would land after a gap of zero bytes. The lock is held from read to write, so two processes
  // cannot take the same answer.
  if (::ftruncate(fd, 0) != 0) fail("cannot truncate " + path, errno);
  if (::lseek(fd, 0, SEEK_SET) != 0) fail("cannot rewind " + path, errno);
  write_all(fd, std::string_view(queue).substr(pos));
  ::close(fd);
  return *answer;
}

// The temporary file sits beside the target, so the rename stays on one file system and a reader
// finds either the old content or the complete new one. The target's folder must exist already.
void replace_file(const std::string& path, std::string_view bytes) {
  const std::string temporary = path + ".standin-new";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) fail("cannot create " + temporary, errno);
  write_all(fd, bytes);
  ::close(fd);
  if (::rename(temporary.c_str(), path.c_str()) != 0) fail("cannot replace " + path, errno);
}

void wait_until_exists(const std::string& path) {
  // With a limit of 60 seconds this makes 600 checks, 0.1 seconds apart; a path that already
  // exists returns without a pause.
  for (int tenth = 0; tenth < kLongestWaitSeconds * 10; ++tenth) {
    if (::access(path.c_str(), F_OK) == 0) return;
    const timespec pause{0, 100'000'000};
    ::nanosleep(&pause, nullptr);
  }
  fail("gave up waiting for " + path);
}

int play(const ScriptedAnswer& answer) {
  // Files come before the wait, so a test can react to them and then create the awaited path.
  // Output follows the wait, so the caller reads nothing until then.
  for (const auto& write : answer.writes) replace_file(write.path, write.bytes);
  if (!answer.wait_for.empty()) wait_until_exists(answer.wait_for);
  write_all(STDOUT_FILENO, answer.stdout_bytes);
  write_all(STDERR_FILENO, answer.stderr_bytes);
  // An ignored signal stays ignored across exec, hence the reset to the default action before
  // raising it. A signal whose default action does not end the process, such as SIGCHLD, reaches
  // the failure below. The exit code is not used on this branch.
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
  // With a null buffer getcwd allocates the path itself, so it has to be freed after the copy.
  char* folder = ::getcwd(nullptr, 0);
  if (folder == nullptr) fail("cannot read the working folder", errno);
  record.working_folder = folder;
  std::free(folder);
  record.argument_count = argc - 1;
  for (char** entry = environ; *entry != nullptr; ++entry) record.environment.emplace_back(*entry);
  record.descriptors = std::move(descriptors);

  const std::string path = state + "/" + std::string(kEngineRecordName);
  // O_EXCL makes a second start in the same state folder fail instead of replacing the first
  // record, so an unexpected extra start shows up.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) fail("cannot create " + path, errno);
  write_all(fd, encode_engine_record(record));
  ::close(fd);
  return 0;
}

// `found` separates a missing file from an empty one, as both return an empty string.
std::string read_file_or_empty(const std::string& path, bool& found) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  found = fd >= 0;
  if (!found) return {};
  std::string text = read_all(fd);
  ::close(fd);
  return text;
}

// `PlistBuddy -c "Print :KEY" FILE`: the <string> after <key>KEY</key>.
int plist_buddy(int argc, char** argv) {
  const std::string_view print = "Print :";
  if (argc != 4 || std::string_view(argv[1]) != "-c" || !std::string_view(argv[2]).starts_with(print)) {
    fail("unexpected arguments");
  }
  const std::string key(std::string_view(argv[2]).substr(print.size()));
  bool found = false;
  const std::string text = read_file_or_empty(argv[3], found);
  const std::string missing = "Print: Entry, \":" + key + "\", Does Not Exist\n";
  if (!found) {
    write_all(STDERR_FILENO, "File Doesn't Exist, Will Create: " + std::string(argv[3]) + "\n" + missing);
    return 1;
  }
  const auto at = text.find("<key>" + key + "</key>");
  // Each search begins at the previous hit and passes npos along, so the single check on `close`
  // covers a missing key, opening tag or closing tag.
  const auto open = at == std::string::npos ? at : text.find("<string>", at);
  const auto close = open == std::string::npos ? open : text.find("</string>", open);
  if (close == std::string::npos) {
    write_all(STDERR_FILENO, missing);
    return 1;
  }
  // `open` is where the tag begins, so its 8 characters are skipped: a tag at 40 has its value
  // from 48.
  const auto start = open + std::string_view("<string>").size();
  write_all(STDOUT_FILENO, text.substr(start, close - start) + "\n");
  return 0;
}

// "--verify ... APP" or "--display ... APP", answered from the app's state file.
int codesign(int argc, char** argv) {
  if (argc < 3) fail("unexpected arguments");
  const std::string app = argv[argc - 1];
  bool found = false;
  const std::string state = read_file_or_empty(app + "/" + std::string(kCodesignStateUnderApp), found);
  if (!found) {
    write_all(STDERR_FILENO, app + ": code object is not signed at all\n");
    return 1;
  }
  // Without a line feed the whole file is the verdict, and "--display" then prints nothing.
  const auto line_end = state.find('\n');
  const std::string verdict = state.substr(0, line_end);
  if (std::string_view(argv[1]) == "--verify") {
    // Only the exact text "valid" passes; an empty first line or a trailing space counts as
    // invalid.
    if (verdict == "valid") return 0;
    write_all(STDERR_FILENO, app + ": invalid signature (code or signature have been modified)\n");
    return 1;
  }
  if (std::string_view(argv[1]) == "--display") {
    // The details go to standard error, where codesign prints them, and the verdict does not
    // affect them.
    write_all(STDERR_FILENO, line_end == std::string::npos ? "" : state.substr(line_end + 1));
    return 0;
  }
  fail("unexpected arguments");
}

int real_user_id() {
  write_all(STDOUT_FILENO, std::to_string(::getuid()) + "\n");
  return 0;
}

// Runs only when no answer was queued, so a test can override the built-in behaviour of
// PlistBuddy, codesign and id too.
int answer_unscripted(int argc, char** argv) {
  if (g_name == "PlistBuddy") return plist_buddy(argc, argv);
  if (g_name == "codesign") return codesign(argc, argv);
  if (g_name == "id") return real_user_id();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> descriptors = open_descriptors();
  if (argc > 0) {
    const std::string_view called = argv[0];
    const auto slash = called.rfind('/');
    // Keeps the part after the last slash, so "/tmp/bin/codesign" and a plain "codesign" behave
    // alike.
    g_name = std::string(slash == std::string_view::npos ? called : called.substr(slash + 1));
  }
  const char* state = std::getenv(kStateVariable);
  if (state == nullptr) fail(std::string(kStateVariable) + " is not set");

  // The engine is handled before the program list, so its start is neither logged as a call nor
  // given a queued answer.
  if (g_name == "kadrel") return record_engine(state, argc, std::move(descriptors));
  for (const auto program : kProgramNames) {
    if (g_name != program) continue;
    // Logged before the answer is taken, so the call is on record even if the answer waits, dies
    // by a signal or cannot be decoded.
    log_call(state, argc, argv);
    if (auto answer = next_answer(state)) return play(*answer);
    return answer_unscripted(argc, argv);
  }
  fail("no stand-in by this name");
}
