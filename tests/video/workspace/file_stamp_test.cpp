/*
 * Checks that file hashing gives the right digest, reports system errors unchanged and can run
 * without holding up its caller. Digests are compared with published vectors and with a one-call
 * OpenSSL hash of the same bytes. The last test replaces the file with a named pipe, so that it
 * decides when bytes arrive and the hash cannot finish by itself before the cancellation reaches
 * it.
 */
#include "video/workspace/file_stamp.h"

#include <fcntl.h>
#include <openssl/sha.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "support/temp_workspace.h"

namespace zuvo {
namespace {

// Reference digest made in a single SHA256 call, so it has no block handling that could share a
// mistake with the code under test. A byte becomes two lower-case hex digits, 10 giving "0a";
// `pair` has a third place for the terminating null.
std::string one_pass_sha256(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  std::string hex;
  char pair[3];
  for (unsigned char byte : digest) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  return hex;
}

TEST(FileStampTest, KnownVectors) {
  testing::TempWorkspace workspace;
  EXPECT_EQ(sha256_file(workspace.write("empty", "")).value(),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_file(workspace.write("abc", "abc")).value(),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(FileStampTest, BlockBoundariesMatchAOnePassDigest) {
  testing::TempWorkspace workspace;
  // One byte short of 65536, exactly on it, one past it, and three blocks with a 5-byte tail
  // (196613 bytes).
  for (const std::size_t size : {65535u, 65536u, 65537u, 3u * 65536u + 5u}) {
    std::string bytes(size, '\0');
    // The pattern repeats after 251 bytes, which does not divide 65536. Neighbouring blocks
    // therefore differ, and a block read twice or out of order changes the digest.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131) % 251);
    const auto path = workspace.write("block-" + std::to_string(size), bytes);
    EXPECT_EQ(sha256_file(path).value(), one_pass_sha256(bytes)) << size;
  }
}

TEST(FileStampTest, FoldersAndMissingFilesFailWithTheSystemError) {
  testing::TempWorkspace workspace;
  const auto missing = sha256_file(workspace.path("absent"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2)");
  const auto folder = sha256_file(workspace.root());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().message(), "Is a directory (os error 21)");
}

TEST(FileStampTest, HashingOffTheStrandMatchesTheOnePassDigest) {
  testing::TempWorkspace workspace;
  // 5242887 bytes: eighty blocks of 64 KiB and a tail of 7.
  std::string bytes(5 * 1024 * 1024 + 7, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131) % 251);
  const auto path = workspace.write("output.mp4", bytes);
  Runtime runtime(2);
  EXPECT_EQ(runtime.block_on(sha256_file_off_strand(path)).value(), one_pass_sha256(bytes));
  const auto missing = runtime.block_on(sha256_file_off_strand(workspace.path("absent")));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2)");
}

// The hash reads a pipe that the test feeds: it waits for bytes while the caller's strand
// runs on, and a cancellation stops it however much is still to come.
TEST(FileStampTest, HashingOffTheStrandLeavesTheCallersStrandFreeAndStopsWhenCancelled) {
  testing::TempWorkspace workspace;
  const auto fifo = workspace.path("output.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Runtime runtime(2);
  // A request's strand, as the engine makes one.
  auto strand = make_task_strand(runtime.executor());
  asio::cancellation_signal cancel;
  // The path is taken by value so the coroutine frame owns it after this call returns. The
  // optional gives asio a result type that can be built empty, which it needs when a coroutine
  // ends by exception.
  const auto boxed = [](std::filesystem::path file) -> Task<std::optional<Result<std::string>>> {
    co_return co_await sha256_file_off_strand(std::move(file));
  };
  // The slot is tied to the completion token, so a signal emitted later reaches the coroutine
  // while it waits for the hash.
  auto hashed = asio::co_spawn(strand, boxed(fifo), asio::bind_cancellation_slot(cancel.slot(), asio::use_future));

  // Opening the writing end waits until the hash has opened the reading end.
  const int writer = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  // Whatever fails, the hash's read ends and the runtime can stop.
  std::unique_ptr<const int, void (*)(const int*)> closing(&writer, [](const int* fd) { ::close(*fd); });
  // Nothing has been written to the pipe yet, so the hash cannot be done. If it occupied the
  // strand, this handler would not run and the wait would end after 60 seconds.
  std::promise<void> strand_ran;
  asio::post(strand, [&] { strand_ran.set_value(); });
  ASSERT_EQ(strand_ran.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready)
      << "the caller's strand waits on the hash";

  // Emitted from the strand, because a cancellation_signal must not be used at the same time as
  // the coroutine it is bound to. Coroutines started by co_spawn react by default to terminal
  // cancellation, hence the type.
  asio::post(strand, [&] { cancel.emit(asio::cancellation_type::terminal); });
  std::atomic<bool> done{false};
  std::jthread feeder([&] {
    // The hash closes its end when it stops: the write then fails instead of raising SIGPIPE.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    // The mask applies to this thread alone and has to be set before the first write.
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    const std::string block(65536, 'x');
    // A write blocks while the pipe is full, so the feeder keeps pace with the reader. It goes on
    // after the cancellation, so a read that is waiting for bytes gets some and can return.
    while (!done && ::write(writer, block.data(), block.size()) > 0) {
    }
  });
  ASSERT_EQ(hashed.wait_for(std::chrono::seconds(120)), std::future_status::ready) << "the hash did not stop";
  done = true;
  const auto result = hashed.get();
  feeder.join();
  // Cancellation arrives as an ordinary Result with its own error kind, not as an exception from
  // get().
  ASSERT_TRUE(result.has_value());
  ASSERT_FALSE(result->ok());
  EXPECT_EQ(result->error().kind(), ErrorKind::cancelled);
  EXPECT_EQ(result->error().message(), "hashing output.fifo cancelled");
}

}  // namespace
}  // namespace zuvo
