// A small FAT32 or exFAT file system in an image file, mounted for one test through a FUSE
// driver or the kernel's own driver: the file systems of USB sticks.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support.h"

namespace sail::testing {

enum class fatDriver { exfatFuse, fusefat, kernelVfat, kernelExfat };

// Runs `command` (no shell) with its output discarded: its exit code, or -1 when it could not
// run.
int runCommand(const std::vector<std::string>& command);

class fatDisk {
 public:
  fatDisk(fatDriver driver, std::uintmax_t bytes);
  ~fatDisk();
  fatDisk(const fatDisk&) = delete;
  fatDisk& operator=(const fatDisk&) = delete;

  bool mounted() const { return mounted_; }
  // Why it is not mounted.
  const std::string& why() const { return why_; }
  const std::filesystem::path& path() const { return mountPoint_; }

 private:
  bool refuse(std::string why);
  bool prepare(fatDriver driver, std::uintmax_t bytes);
  bool mount(fatDriver driver);
  bool mountWith(const std::vector<std::string>& command);

  tempDir dir_;
  std::filesystem::path image_;
  std::filesystem::path mountPoint_;
  int loop_ = -1;
  std::string loopDevice_;
  bool mounted_ = false;
  std::string why_;
};

std::string driverName(fatDriver driver);

}  // namespace sail::testing
