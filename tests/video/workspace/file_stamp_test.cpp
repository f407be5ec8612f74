#include "video/workspace/file_stamp.h"

#include <openssl/sha.h>

#include <gtest/gtest.h>

#include "support/temp_workspace.h"

namespace zuvo {
namespace {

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
  for (const std::size_t size : {65535u, 65536u, 65537u, 3u * 65536u + 5u}) {
    std::string bytes(size, '\0');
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

}  // namespace
}  // namespace zuvo
