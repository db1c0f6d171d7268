// A fresh folder for each file-layer test, addressed by UTF-8 names as the file layer takes them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "files/files.h"
#include "tests/session_support.h"
#include "tests/support.h"

namespace sail::testing {

class fileLayer : public ::testing::Test {
 protected:
  std::filesystem::path path(const std::string& name) const {
    return dir.path() / pathFromUtf8(name);
  }
  std::string at(const std::string& name) const { return utf8FromPath(path(name)); }
  void put(const std::string& name, const std::string& content) const {
    writeFile(path(name), content);
  }
  std::string get(const std::string& name) const { return readFile(path(name)); }
  saveFolder openFolder() const {
    auto folder = saveFolder::open(utf8FromPath(dir.path()));
    if (!folder) throw std::runtime_error(folder.error().text());
    return std::move(*folder);
  }
  // The outcome of linking as text, with the error's own text on failure.
  static std::string linked(const result<linkOutcome>& outcome) {
    if (!outcome) return outcome.error().text();
    return *outcome == linkOutcome::linked ? "linked" : "name taken";
  }
  // ".sail-courier-<digits>.part"
  static bool isPartName(const std::string& name) {
    constexpr std::string_view prefix = ".sail-courier-", suffix = ".part";
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
    const std::string digits =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
  }

  tempDir dir;
};

}  // namespace sail::testing
