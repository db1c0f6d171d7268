#include "tests/support.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "base/utf16.h"

namespace sail::testing {

// create_directory reports whether it made the folder, so a name another test took is skipped.
tempDir::tempDir() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    // A Chinese name, so that every test also meets a path outside the Windows ANSI code page.
    const auto candidate = base / pathFromUtf8("帆影测试-" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no fresh temporary folder");
}

tempDir::~tempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string caseName(std::size_t index, std::string_view text) {
  constexpr std::size_t longest = 40;
  std::string name = std::to_string(index) + "_";
  const std::size_t end = name.size() + longest;
  for (const char16_t unit : utf16FromUtf8(text)) {
    if (name.size() >= end) break;
    if (unit < 0x80) {
      const auto c = static_cast<char>(unit);
      name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
      continue;
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "u%04X", static_cast<unsigned>(unit));
    name += hex;
  }
  return name.substr(0, end);
}

void writeFile(const std::filesystem::path& file, const std::string& content) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace sail::testing
