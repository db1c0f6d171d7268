/*
 * Makes repeatable content for the tests to send, hashes content directly through OpenSSL, and
 * lists a directory in a fixed order so that results can be compared exactly.
 */
#include "tests/session_support.h"

#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <random>

namespace sail::testing {

std::string pattern(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string out(size, '\0');
  // The standard fixes the mt19937 sequence, so equal size and seed give equal bytes on every run.
  for (char& c : out) c = static_cast<char>(generator() & 0xff);
  return out;
}

std::string sha256Hex(const std::string& content) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(content.data(), content.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char hex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text.push_back(hex[digest[i] >> 4]);
    text.push_back(hex[digest[i] & 0x0f]);
  }
  return text;
}

std::vector<std::string> namesIn(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(utf8FromPath(entry.path().filename()));
  }
  // directory_iterator promises no order; sorting lets callers compare against a literal list.
  std::ranges::sort(names);
  return names;
}

}  // namespace sail::testing
