// The file-system operations a transfer needs. The loops over them (trying temporary names,
// writing all of a buffer, reading until a buffer is full) are written once in files.cpp; the calls
// they loop over have one implementation per platform (files_linux.cpp, files_windows.cpp; the
// folders a batch makes in subfolders_posix.cpp, subfolders_windows.cpp). Paths are UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "files/names.h"
#include "files/part_names.h"

namespace sail {

// The handle of an object that has none (moved from, or closed): -1 is both an invalid file
// descriptor and INVALID_HANDLE_VALUE.
inline constexpr std::intptr_t noFileHandle = -1;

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

// The folder a batch is saved to, opened once for the whole batch. Temporary files and final
// names are made through this handle, so a folder that is renamed or replaced during the batch
// never receives files under its old path. On Windows the folder cannot be renamed at all while
// it is open.
//
// A folder made inside the save folder (makeChild) keeps the save folder as its home: named
// temporary files of every folder of a batch are made in the home, and only their final names
// are given in the folder itself. The clean-up of temporary files that a killed receiver left
// behind therefore needs to look in the save folder alone. The home is not owned: the save
// folder outlives the folders made inside it.
class saveFolder {
 public:
  [[nodiscard]] static result<saveFolder> open(const std::string& path);
  saveFolder(saveFolder&& other) noexcept;
  saveFolder& operator=(saveFolder&&) = delete;
  ~saveFolder();

  const std::string& path() const { return path_; }
  // The longest name the folder's file system holds.
  nameLimit limit() const { return limit_; }
  // Removes the named temporary files that receivers which died (killed, or the power gone)
  // left in the folder, and nothing else: see the Linux implementation. Failures leave a file
  // where it is and are not reported. Called on the save folder, it reaches every temporary
  // file of the folders below it (see the class comment).
  void removeAbandonedParts() const;
  // Whether the folder's volume takes `name` for a new file, learnt by making an empty file of
  // that name and removing it at once; nullopt when it cannot be told (the name is taken, or
  // nothing can be made in the folder).
  [[nodiscard]] std::optional<bool> takesName(const std::string& name) const;
  // The bytes this user can still write on the folder's volume.
  [[nodiscard]] result<std::uint64_t> freeBytes() const;
  // A folder `name` made inside this one just now and opened; none when an entry of that name
  // (of any kind, a link included) is already there. See subfolders_posix.cpp and
  // subfolders_windows.cpp.
  [[nodiscard]] result<std::optional<saveFolder>> makeChild(const std::string& name) const;

 private:
  friend class partFile;
  [[nodiscard]] result<saveFolder> adoptChild(const std::string& name) const;
  // The folder where named temporary files are made, by handle and path.
  struct home {
    std::intptr_t handle;
    std::string path;
  };
  // A save folder: its own home.
  saveFolder(std::intptr_t handle, std::string path, nameLimit limit)
      : handle_(handle), path_(std::move(path)), limit_(limit), home_{handle, path_} {}
  // A folder inside `parent`, which shares its home.
  saveFolder(std::intptr_t handle, std::string path, const saveFolder& parent)
      : handle_(handle), path_(std::move(path)), limit_(parent.limit_), home_(parent.home_) {}
  std::intptr_t handle_;
  std::string path_;
  nameLimit limit_;
  home home_;
};

enum class linkOutcome { linked, nameTaken };

// A new file in a save folder that cannot outlive this object, nor the process: on Linux an
// unnamed file (O_TMPFILE), on Windows ".sail-courier-<digits>.part" marked for deletion when
// its last handle closes. Where a Linux file system has no unnamed files (FAT, exFAT) it is a
// named ".sail-courier-<digits>.part" that the destructor deletes and that this process holds
// locked, so that the next batch in that save folder removes it if the process dies. A named
// file is made in the folder's home and moved into the folder by `link`, which gives it its
// final name. Written in order.
//
// Large files are written behind: once a window of this many bytes is complete it is handed to
// the disk, and the window before it is waited for and dropped from the cache. A transfer then
// holds at most two windows of the file in memory, reuses those pages while they are still hot,
// and learns of a failing disk from the write that meets it.
class partFile {
 public:
  static constexpr std::string_view prefix = partPrefix;
  static constexpr std::string_view suffix = partSuffix;
  static constexpr std::int64_t writeBehindWindow = std::int64_t{8} << 20;
  // `named` forces the form used where unnamed files are refused (for tests of that form).
  enum class form { unnamedWherePossible, named };

  // `receiving` is the name of the file being received, which failures name: every failure of
  // the temporary file, from its creation to its final name, names the file the user is
  // receiving (in its folder), never the temporary name.
  [[nodiscard]] static result<partFile> create(const saveFolder& folder, std::string receiving,
                                               form wanted = form::unnamedWherePossible);
  partFile(partFile&& other) noexcept;
  partFile& operator=(partFile&&) = delete;
  // Closes; a file that was never linked disappears.
  ~partFile();

  // The temporary name in the folder's home, empty for an unnamed file.
  const std::string& name() const { return name_; }
  [[nodiscard]] status write(std::span<const std::byte> data);
  // Ends the writing and reports what the system said (a delayed write failure, a full disk).
  [[nodiscard]] status finish();
  // Gives the finished file `name` in its folder. Never replaces an existing entry: a name that
  // is taken is `nameTaken`, not a failure, and the file stays as it was. Once linked the file
  // is closed and belongs to its folder.
  [[nodiscard]] result<linkOutcome> link(const std::string& name);

 private:
  // A named temporary file under a fresh random name, tried until a free one is found.
  [[nodiscard]] static result<partFile> createNamed(const saveFolder& folder,
                                                    std::string receiving);
  // Creates `name` in `folder`'s home exclusively: its handle, or nullopt where the name is
  // taken (or was lost at once to another process's clean-up) and another name is to be tried.
  // A failure names `described`.
  [[nodiscard]] static result<std::optional<std::intptr_t>> createExclusive(
      const saveFolder& folder, const std::string& name, const std::string& described);
  // Readies a file that createExclusive has just made for writing.
  [[nodiscard]] status prepareNamed();
  // The failure when every name tried was taken, naming `described`.
  [[nodiscard]] static error everyNameTaken(const std::string& described);
  // The path that failures name: the file being received, in its folder.
  [[nodiscard]] static std::string describe(const saveFolder& folder, const std::string& receiving);
  partFile(const saveFolder& folder, std::intptr_t handle, std::string name, std::string receiving)
      : folder_(&folder),
        handle_(handle),
        name_(std::move(name)),
        receiving_(std::move(receiving)) {}
  // One write of at most `data.size()` bytes: how many the system took.
  [[nodiscard]] result<std::size_t> writeSome(std::span<const std::byte> data);
  // Hands the window that ends at `windowEnd` to the disk (see the class comment).
  [[nodiscard]] status writeBehind(std::int64_t windowEnd);
  [[nodiscard]] std::string describe() const;
  const saveFolder* folder_;
  std::intptr_t handle_;
  std::string name_;
  std::string receiving_;
  std::int64_t written_ = 0;
  bool linked_ = false;
  // Marked hidden while written (FAT), and shown again once saved.
  bool hidden_ = false;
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
  // Whether the file ends at the current position, found by one more read: some file systems
  // report fewer bytes than a file holds (/proc reports 0). A byte found is consumed.
  [[nodiscard]] result<bool> atEnd();

 private:
  sourceFile(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  // One read of at most `buffer.size()` bytes; 0 at the end of the file.
  [[nodiscard]] result<std::size_t> readSome(std::span<std::byte> buffer);
  std::intptr_t handle_;
  std::string path_;
};

}  // namespace sail
