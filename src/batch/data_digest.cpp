#include "batch/data_digest.h"

#include <openssl/evp.h>

#include "common/bounded_file.h"
#include "physics/data_file.h"

namespace qolva {

std::optional<std::string> dataFileSha256(const std::string& path, std::string& error) {
  // Read as the data-file reader reads it: only a regular file of bounded size has contents that
  // a digest can stand for; a FIFO or a device would block or never end.
  const BoundedFile file = readBoundedFile(path, kMaxDataFileBytes, "data file");
  if (!file.ok) {
    error = file.error;
    return std::nullopt;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(file.content.data(), file.content.size(), digest, &length, EVP_sha256(),
                 nullptr) != 1) {
    error = "the SHA-256 digest failed";
    return std::nullopt;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xf];
  }
  return hex;
}

bool isSha256Hex(const std::string& text) {
  if (text.size() != 64) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace qolva
