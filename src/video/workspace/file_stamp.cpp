#include "video/workspace/file_stamp.h"

#include <openssl/evp.h>

#include <array>
#include <memory>

#include <boost/asio/cancellation_state.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "platform/files.h"

namespace zuvo {
namespace {

std::string to_hex(const unsigned char* bytes, unsigned int length) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[bytes[i] >> 4];
    hex += kHex[bytes[i] & 0x0F];
  }
  return hex;
}

constexpr std::size_t kBlockBytes = 65536;
// Blocks read between two looks at the caller's cancellation: 4 MiB.
constexpr std::size_t kBlocksPerStep = 64;

// A file's digest taken block by block.
class FileDigest {
 public:
  static Result<FileDigest> open(const std::filesystem::path& path) {
    platform::Fd file = ZUVO_TRY(platform::open_read_only(path));
    FileDigest digest(std::move(file));
    if (!digest.context_ || EVP_DigestInit_ex(digest.context_.get(), EVP_sha256(), nullptr) != 1) {
      return Error("SHA-256 is not available");
    }
    return digest;
  }

  // Whether the file ended.
  Result<bool> read_block() {
    // No retry, not even for an interrupted read: no partial stamp is ever given.
    const std::size_t got = ZUVO_TRY(platform::read_some(file_.get(), buffer_.get(), kBlockBytes));
    if (got == 0) return true;
    EVP_DigestUpdate(context_.get(), buffer_.get(), got);
    return false;
  }

  std::string hex() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> bytes{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_.get(), bytes.data(), &length);
    return to_hex(bytes.data(), length);
  }

 private:
  explicit FileDigest(platform::Fd file)
      : file_(std::move(file)), context_(EVP_MD_CTX_new(), EVP_MD_CTX_free), buffer_(new unsigned char[kBlockBytes]) {}

  platform::Fd file_;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_;
  std::unique_ptr<unsigned char[]> buffer_;
};

// Optional so that co_spawn can make one for a failure it throws.
Task<std::optional<Result<std::string>>> sha256_in_steps(std::filesystem::path path) {
  // co_spawn may start this on the caller's thread while the caller's strand is held: the
  // work begins only once it is queued on its own strand.
  const auto executor = co_await asio::this_coro::executor;
  co_await asio::post(executor, asio::use_awaitable);
  FileDigest digest = ZUVO_CO_TRY(FileDigest::open(path));
  while (true) {
    const asio::cancellation_state cancellation = co_await asio::this_coro::cancellation_state;
    if (cancellation.cancelled() != asio::cancellation_type::none) {
      co_return Error("hashing " + path.filename().string() + " cancelled", ErrorKind::cancelled);
    }
    for (std::size_t block = 0; block < kBlocksPerStep; ++block) {
      if (ZUVO_CO_TRY(digest.read_block())) co_return digest.hex();
    }
    // Lets the cancellation, which comes by this strand, in.
    co_await asio::post(executor, asio::use_awaitable);
  }
}

}  // namespace

Result<std::string> sha256_file(const std::filesystem::path& path) {
  FileDigest digest = ZUVO_TRY(FileDigest::open(path));
  while (!ZUVO_TRY(digest.read_block())) {
  }
  return digest.hex();
}

Task<Result<std::string>> sha256_file_off_strand(std::filesystem::path path) {
  const auto executor = co_await asio::this_coro::executor;
  auto hashed = co_await asio::co_spawn(make_task_strand(executor), sha256_in_steps(std::move(path)), asio::use_awaitable);
  co_return std::move(*hashed);
}

Result<std::string> sha256_hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
    return Error("SHA-256 is not available");
  }
  return to_hex(digest.data(), length);
}

}  // namespace zuvo
