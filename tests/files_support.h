// A fresh folder for each file-layer test, addressed by UTF-8 names as the file layer takes them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/session_support.h"
#include "tests/support.h"

namespace sail::testing {

class fileLayer : public ::testing::Test {
 protected:
  std::filesystem::path path(const std::string& name) const { return dir.path() / fromUtf8(name); }
  std::string at(const std::string& name) const { return utf8(path(name)); }
  void put(const std::string& name, const std::string& content) const {
    writeFile(path(name), content);
  }
  std::string get(const std::string& name) const { return readFile(path(name)); }

  tempDir dir;
};

}  // namespace sail::testing
