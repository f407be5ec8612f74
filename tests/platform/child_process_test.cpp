#include "platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <gtest/gtest.h>

#include "base/run_alongside.h"
#include "platform/process_spawn.h"
#include "support/child_processes.h"
#include "support/eventually.h"
#include "support/shell_command.h"
#include "support/temp_workspace.h"

namespace zuvo::platform {
namespace {

using namespace std::chrono_literals;

using testing::shell_command;

Result<ChildOutput> run(ChildCommand command) {
  Runtime runtime(2);
  return runtime.block_on(run_child(std::move(command)));
}

TEST(ChildProcessTest, ReportsExitStatusAndOutputs) {
  const auto ok = run(shell_command("printf out; printf err >&2"));
  ASSERT_TRUE(ok.ok());
  EXPECT_TRUE(ok->exit.success());
  EXPECT_EQ(ok->stdout_bytes, "out");
  EXPECT_EQ(ok->stderr_lines.tail, std::vector<std::string>{"err"});
  EXPECT_TRUE(ok->stderr_lines.kept.empty());

  const auto failed = run(shell_command("exit 3"));
  ASSERT_TRUE(failed.ok());
  EXPECT_FALSE(failed->exit.success());
  EXPECT_EQ(failed->exit.describe(), "exit status: 3");
}

TEST(ChildProcessTest, ReportsTheTerminatingSignal) {
  const auto killed = run(shell_command("kill -9 $$"));
  ASSERT_TRUE(killed.ok());
  EXPECT_FALSE(killed->exit.code.has_value());
  EXPECT_EQ(killed->exit.signal, SIGKILL);
  EXPECT_EQ(killed->exit.describe(), "signal: 9 (SIGKILL)");
}

TEST(ChildProcessTest, ReportsACoreDump) {
  testing::TempWorkspace workspace;  // the core file lands here and goes with it
  auto command = shell_command("ulimit -c unlimited 2>/dev/null; kill -SEGV $$");
  command.working_directory = workspace.root();
  const auto crashed = run(command);
  ASSERT_TRUE(crashed.ok());
  ASSERT_EQ(crashed->exit.signal, SIGSEGV);
  if (!crashed->exit.core_dumped) GTEST_SKIP() << "this machine does not dump core";
  EXPECT_EQ(crashed->exit.describe(), "signal: 11 (SIGSEGV) (core dumped)");
}

TEST(ChildProcessTest, MissingProgramIsALaunchError) {
  ChildCommand command;
  command.program = "zuvo-no-such-program";
  const auto missing = run(command);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind(), ErrorKind::not_found);
  command.program = "/nonexistent/zuvo-tool";
  EXPECT_EQ(run(command).error().message(), "No such file or directory (os error 2)");
}

TEST(ChildProcessTest, AFailedExecLeavesNoCopyOfThisProcessRunning) {
  testing::TempWorkspace workspace;
  const auto not_executable = workspace.write("tool", "plain text");
  Runtime runtime(4);
  for (int attempt = 0; attempt < 10; ++attempt) {
    ChildCommand command;
    command.program = not_executable;
    ASSERT_FALSE(runtime.block_on(run_child(command)).ok());
  }
  EXPECT_TRUE(testing::eventually([] { return testing::child_processes().empty(); }));
}

TEST(ChildProcessTest, AChildDiesWithTheThreadThatStartedIt) {
  // Stands for an engine ended by SIGKILL: nothing of ours is left to kill the child then.
  pid_t pid = -1;
  std::thread starter([&] {
    ChildCommand command;
    command.args = {"60"};
    auto spawned = spawn_child("/bin/sleep", command);
    if (spawned.ok()) pid = spawned->pid;
  });
  starter.join();
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child outlived its starter and exited by itself";
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST(ChildProcessTest, ChildrenInheritOnlyTheirStandardStreams) {
  testing::TempWorkspace workspace;
  const int leaky = ::open(workspace.write("open-file", "x").c_str(), O_RDONLY);  // no close-on-exec
  ASSERT_GE(leaky, 3);
  const std::string fd = std::to_string(leaky);
  const auto seen = run(shell_command("[ -e /proc/$$/fd/" + fd + " ] && echo open || echo closed"));
  ::close(leaky);
  ASSERT_TRUE(seen.ok());
  EXPECT_EQ(seen->stdout_bytes, "closed\n");
}

TEST(ChildProcessTest, BothOutputsAppendToOneGivenFileWithoutPipes) {
  testing::TempWorkspace workspace;
  const auto log_path = workspace.write("run.log", "earlier run\n");
  const int log = ::open(log_path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(log, 3);
  auto command = shell_command("echo out; echo err >&2; echo out again; exit 4");
  command.output_file = log;
  const auto ran = run(command);
  ::close(log);
  ASSERT_TRUE(ran.ok());
  EXPECT_EQ(ran->exit.code, 4);
  EXPECT_EQ(ran->stdout_bytes, "");
  EXPECT_TRUE(ran->stderr_lines.tail.empty());
  EXPECT_EQ(testing::read_file(log_path), "earlier run\nout\nerr\nout again\n");
}

TEST(ChildProcessTest, ADetachedChildLeadsItsOwnSessionAndOutlivesItsStarter) {
  pid_t pid = -1;
  std::thread starter([&] {
    ChildCommand command;
    // Still sleeping when its starting thread ends, which kills an attached child at once.
    command.args = {"-c", "sleep 1; exit 7"};
    command.discard_stdout = true;
    command.discard_stderr = true;
    command.detached = true;
    auto spawned = spawn_child("/bin/sh", command);
    if (spawned.ok()) pid = spawned->pid;
  });
  starter.join();
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the ended starter took the detached child with it";
  EXPECT_EQ(WEXITSTATUS(status), 7);

  ChildCommand session;
  session.program = "/bin/sh";
  // The sixth field of /proc/PID/stat is the session.
  session.args = {"-c", "read -r pid name state parent group sid rest < /proc/$$/stat; echo $sid $$"};
  session.detached = true;
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  session.output_file = ends[1];
  auto spawned = spawn_child(session.program, session);
  ::close(ends[1]);
  ASSERT_TRUE(spawned.ok());
  std::string seen;
  char buffer[256];
  for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<std::size_t>(got));
  ::close(ends[0]);
  ASSERT_EQ(::waitpid(spawned->pid, &status, 0), spawned->pid);
  const std::string pid_text = std::to_string(spawned->pid);
  EXPECT_EQ(seen, pid_text + " " + pid_text + "\n") << "the child's session is its own";
}

// The review child's way of starting: it outlives the thread (and engine) that started it,
// stays in the starter's session, writes to the starter's own standard error and sees
// exactly the environment it was given.
TEST(ChildProcessTest, AChildThatOutlivesItsStarterKeepsItsSessionStandardErrorAndGivenEnvironment) {
  pid_t pid = -1;
  Fd output;
  std::thread starter([&] {
    ChildCommand command;
    command.args = {"-c",
                    "sleep 1; read -r pid name state parent group sid rest < /proc/$$/stat; "
                    "echo \"$ZUVO_PROBE ${HOME-unset} $sid $(readlink /proc/$$/fd/2)\"; exit 7"};
    command.outlives_parent = true;
    command.inherit_stderr = true;
    command.environment = std::vector<std::string>{"ZUVO_PROBE=given", "PATH=/usr/bin:/bin"};
    auto spawned = spawn_child("/bin/sh", command);
    if (!spawned.ok()) return;
    pid = spawned->pid;
    EXPECT_FALSE(spawned->stderr_read.valid());
    output = std::move(spawned->stdout_read);
  });
  starter.join();
  ASSERT_GT(pid, 0);
  std::string seen;
  char buffer[512];
  for (ssize_t got; (got = ::read(output.get(), buffer, sizeof buffer)) > 0;) {
    seen.append(buffer, static_cast<std::size_t>(got));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the ended starter took the child with it";
  EXPECT_EQ(WEXITSTATUS(status), 7);
  const std::string own_stderr = std::filesystem::read_symlink("/proc/self/fd/2").string();
  EXPECT_EQ(seen, "given unset " + std::to_string(::getsid(0)) + " " + own_stderr + "\n");
}

TEST(ChildProcessTest, AGivenEnvironmentEntryMustNameAVariable) {
  ChildCommand command;
  command.environment = std::vector<std::string>{"PATH=/bin", "no equals sign"};
  const auto refused = spawn_child("/bin/true", command);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "child process environment entry is not NAME=value");
}

Task<bool> run_true() {
  ChildCommand command;
  command.program = "/bin/true";
  auto ran = co_await run_child(std::move(command));
  co_return ran.ok() && ran->exit.success();
}

TEST(ChildProcessTest, ManyChildrenStartedAtOnceFromEveryWorkerAllFinish) {
  // Starting children while other workers hold the runtime's locks once hung a forked copy.
  std::atomic<int> finished{0};  // outlives the runtime and its tasks
  Runtime runtime(8);
  for (int i = 0; i < 64; ++i) {
    asio::co_spawn(make_task_strand(runtime.executor()), run_true(), [&finished](std::exception_ptr, bool ok) {
      if (ok) ++finished;
    });
  }
  EXPECT_TRUE(testing::eventually([&] { return finished == 64; })) << finished;
}

TEST(ChildProcessTest, DrainsLargeOutputsWithoutDeadlock) {
  // Far beyond a pipe's 64 KiB buffer on both streams at once. Standard error passes
  // through whole, while only the end of its one long line stays.
  auto command = shell_command("head -c 3000000 /dev/zero; head -c 3000000 /dev/zero >&2");
  std::size_t copied = 0;
  command.copy_stderr = [&copied](std::string_view bytes) { copied += bytes.size(); };
  const auto big = run(command);
  ASSERT_TRUE(big.ok());
  EXPECT_EQ(big->stdout_bytes.size(), 3000000u);
  EXPECT_EQ(copied, 3000000u);
  ASSERT_EQ(big->stderr_lines.tail.size(), 1u);
  EXPECT_EQ(big->stderr_lines.tail[0], std::string(kStderrLineMaxBytes, '\0'));
}

TEST(ChildProcessTest, StandardInputIsNullUnlessBytesAreGiven) {
  const auto null_input = run(shell_command("cat; echo done"));
  ASSERT_TRUE(null_input.ok());
  EXPECT_EQ(null_input->stdout_bytes, "done\n");

  auto command = shell_command("cat");
  command.stdin_bytes = std::string(200000, 'x');
  const auto piped = run(command);
  ASSERT_TRUE(piped.ok());
  EXPECT_EQ(piped->stdout_bytes.size(), 200000u);
}

TEST(ChildProcessTest, RunsInTheGivenWorkingDirectory) {
  testing::TempWorkspace workspace;
  auto command = shell_command("pwd");
  command.working_directory = workspace.root();
  EXPECT_EQ(run(command)->stdout_bytes, workspace.root().string() + "\n");
}

TEST(ChildProcessTest, CancellationKillsTheChild) {
  testing::TempWorkspace workspace;
  const auto pid_file = workspace.path("pid");
  Runtime runtime(2);
  auto race = [&]() -> Task<bool> {
    using namespace asio::experimental::awaitable_operators;
    auto command = shell_command("echo $$ > '" + pid_file.string() + "'; exec sleep 120");
    // Once the child has written its id (one write), the wait wins; the losing child run is cancelled.
    auto running = testing::eventually_async([&] {
      std::error_code error;
      return std::filesystem::file_size(pid_file, error) > 0 && !error;
    });
    auto winner = co_await (std::move(running) || run_child(std::move(command)));
    co_return winner.index() == 0 && std::get<0>(winner);
  };
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(runtime.block_on(race()));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 60s) << "the child's sleep was not waited out";
  const int pid = std::stoi(testing::read_file(pid_file));
  // The child was killed and reaped: no such process remains.
  EXPECT_EQ(::kill(pid, 0), -1);
}

Task<Result<int>> fail_once_started() {
  asio::steady_timer timer(co_await asio::this_coro::executor, 1ms);
  co_await timer.async_wait(asio::use_awaitable);
  co_return Error("main failed");
}

// As the engine's fact-gathering runs do: one stream read, the other discarded.
Task<bool> run_echo() {
  ChildCommand command;
  command.program = "/bin/echo";
  command.args = {"fact"};
  command.discard_stderr = true;
  auto ran = co_await run_child(std::move(command));
  co_return ran.ok() && ran->stdout_bytes == "fact\n";
}

Task<bool> run_sleeping() {
  auto ran = co_await run_child(shell_command("exec sleep 120"));
  co_return ran.ok();
}

// Children awaited side by side, as start-up and the renders do, over and over: quick ones
// that all end, and sleeping ones cancelled beside a failing step, which are killed and
// reaped. A group's quick branches once ended on other workers while the group was still
// registering with its parent's cancellation slot, and the parent's next wait (a child's
// exit) shared that slot: a use-after-free the sanitizers stop on.
TEST(ChildProcessTest, ChildrenAwaitedSideBySideEndOrAreReapedRunAfterRun) {
  using namespace asio::experimental::awaitable_operators;
  Runtime runtime(8);
  auto round = [&]() -> Task<bool> {
    auto [a, b, c, d] = co_await (run_echo() && run_echo() && run_echo() && run_echo());
    auto cancelled = run_alongside(fail_once_started(), run_sleeping() && run_sleeping());
    auto failed = co_await std::move(cancelled);
    co_return a && b && c && d && !failed.ok() && failed.error().single_line() == "main failed";
  };
  for (int run = 0; run < 60; ++run) {
    ASSERT_TRUE(runtime.block_on(round())) << "run " << run;
    ASSERT_TRUE(testing::child_processes().empty()) << "run " << run;
  }
}

}  // namespace
}  // namespace zuvo::platform
