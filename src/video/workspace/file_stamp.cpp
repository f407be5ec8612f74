#include "video/workspace/file_stamp.h"

#include <openssl/evp.h>

#include <array>
#include <memory>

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

}  // namespace

Result<std::string> sha256_file(const std::filesystem::path& path) {
  constexpr std::size_t kBlockBytes = 65536;
  platform::Fd file = ZUVO_TRY(platform::open_read_only(path));

  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) {
    return Error("SHA-256 is not available");
  }
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[kBlockBytes]);
  while (true) {
    // No retry, not even for an interrupted read: no partial stamp is ever given.
    const std::size_t got = ZUVO_TRY(platform::read_some(file.get(), buffer.get(), kBlockBytes));
    if (got == 0) break;
    EVP_DigestUpdate(digest.get(), buffer.get(), got);
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> bytes{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(digest.get(), bytes.data(), &length);
  return to_hex(bytes.data(), length);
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
