// The file-system operations a transfer needs, one implementation per platform (files_linux.cpp).
// Paths are UTF-8.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace sail {

// A modification time at the file system's full precision.
struct fileTime {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  bool operator==(const fileTime&) const = default;
};

struct fileStatus {
  std::string name;  // the last element of the path
  bool regular = false;
  std::int64_t size = 0;
  fileTime modified;
};

// Status of `path`, following links.
[[nodiscard]] result<fileStatus> statPath(const std::string& path);
// Whether `path` exists as any kind of directory entry (a dangling link included).
[[nodiscard]] bool entryExists(const std::string& path);
// The last element of `path` ("b.txt" of "/a/b.txt", "a" of "/a/").
[[nodiscard]] std::string lastElement(std::string_view path);
// `name` inside `directory`, with separators normalised and redundant elements removed.
[[nodiscard]] std::string joinPath(std::string_view directory, std::string_view name);
// Moves `from` to `to`; fails, leaving both as they were, when `to` exists.
[[nodiscard]] status moveNoReplace(const std::string& from, const std::string& to);
// Deletes a file; failures (a file already moved away) are the caller's to ignore.
status removeFile(const std::string& path);

// A new, exclusively created file ".sail-courier-<digits>.part" in a directory, written in order.
class partFile {
 public:
  static constexpr std::string_view prefix = ".sail-courier-";
  static constexpr std::string_view suffix = ".part";

  [[nodiscard]] static result<partFile> create(const std::string& directory);
  partFile(partFile&& other) noexcept;
  partFile& operator=(partFile&&) = delete;
  ~partFile();  // closes, never deletes

  const std::string& path() const { return path_; }
  [[nodiscard]] status write(std::span<const std::byte> data);
  // Closes the file and reports what the system said (a delayed write failure, a full disk).
  [[nodiscard]] status close();

 private:
  partFile(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  std::intptr_t handle_;
  std::string path_;
};

// A file opened for reading from its start.
class sourceFile {
 public:
  [[nodiscard]] static result<sourceFile> open(const std::string& path);
  sourceFile(sourceFile&& other) noexcept;
  sourceFile& operator=(sourceFile&&) = delete;
  ~sourceFile();

  // Status of the open file.
  [[nodiscard]] result<fileStatus> status() const;
  // Fills `buffer`: end of file before the first byte is the end-of-stream error, after it the
  // unexpected-end error.
  [[nodiscard]] sail::status readFull(std::span<std::byte> buffer);

 private:
  sourceFile(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  std::intptr_t handle_;
  std::string path_;
};

}  // namespace sail
