// Small helpers shared by the tests: bounded waits on a condition and fresh temporary folders.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "base/error.h"
#include "base/utf8_path.h"

namespace sail::testing {

// Polls `condition` until it holds or `limit` passes; returns its last value.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A fresh folder under the system's temporary directory, removed with everything in it.
class tempDir {
 public:
  tempDir();
  ~tempDir();
  tempDir(const tempDir&) = delete;
  tempDir& operator=(const tempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A parameterised case's name for the test list, from its own text: letters and digits as they
// are, other ASCII characters as "_", other characters as "u" and their UTF-16 code in hex, cut
// after 40 characters. `index` leads, so that cases stay apart after the cut.
std::string caseName(std::size_t index, std::string_view text);

// Writes `content` to `file`, creating or replacing it.
void writeFile(const std::filesystem::path& file, const std::string& content);
std::string readFile(const std::filesystem::path& file);

}  // namespace sail::testing
