#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <utility>

#include "session/files.h"

namespace sail {
namespace {

constexpr int tempCreationAttempts = 10'000;
// Where the file system does not say: the limit of every common Linux file system.
constexpr std::size_t defaultNameMax = 255;

fileStatus toStatus(const struct stat& st, const std::string& path) {
  return {lastElement(path),
          S_ISREG(st.st_mode),
          static_cast<std::int64_t>(st.st_size),
          {st.st_mtim.tv_sec, st.st_mtim.tv_nsec}};
}

std::string randomDigits() {
  thread_local std::mt19937 generator{std::random_device{}()};
  return std::to_string(generator());
}

int asFd(std::intptr_t handle) {
  return static_cast<int>(handle);
}

// A file system that cannot start or await writeback is simply written through its cache; any
// other failure is the disk's and fails the write.
status unlessUnsupported(int code, const std::string& path) {
  if (code == EINVAL || code == ESPIPE || code == ENOSYS || code == EOPNOTSUPP) return {};
  return fail(osError(code, "write", path));
}

// An unnamed file is linked through its /proc/self/fd entry, which works for every user
// (AT_EMPTY_PATH needs CAP_DAC_READ_SEARCH before Linux 6.10); without /proc it gets a name.
bool procFdAvailable() {
  static const bool available = ::access("/proc/self/fd", X_OK) == 0;
  return available;
}

// The file system (or kernel) has no unnamed files.
bool unnamedRefused(int code) {
  return code == EOPNOTSUPP || code == EISDIR || code == EINVAL;
}

std::string inFolder(const saveFolder& folder, const std::string& name) {
  return joinPath(folder.path(), name);
}

bool entryAt(int dir, const std::string& name) {
  struct stat st {};
  return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// linkat refuses an existing name, so nothing is ever replaced.
int linkUnnamed(int fd, int dir, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW);
}

int renameNoReplace(int dir, const std::string& from, const std::string& to) {
  if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without the no-replace rename: a hard link is created only where no entry
  // exists, so the target is never replaced either.
  if (::linkat(dir, from.c_str(), dir, to.c_str(), 0) != 0) return -1;
  (void)::unlinkat(dir, from.c_str(), 0);
  return 0;
}

}  // namespace

result<fileStatus> statPath(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(osError(errno, "stat", path));
  return toStatus(st, path);
}

bool entryExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

result<saveFolder> saveFolder::open(const std::string& path) {
  // O_PATH: enough to make files in, and needs no right to list the folder.
  const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(osError(errno, "open", path));
  const long longest = ::fpathconf(fd, _PC_NAME_MAX);
  const std::size_t length = longest > 0 ? static_cast<std::size_t>(longest) : defaultNameMax;
  return saveFolder(fd, path, {length, nameUnit::utf8Byte});
}

saveFolder::saveFolder(saveFolder&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      path_(std::move(other.path_)),
      limit_(other.limit_) {}

saveFolder::~saveFolder() {
  if (handle_ >= 0) ::close(asFd(handle_));
}

result<partFile> partFile::create(const saveFolder& folder, form wanted) {
  const int dir = asFd(folder.handle_);
  if (wanted == form::unnamedWherePossible && procFdAvailable()) {
    const int fd = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) return partFile(folder, fd, {});
    if (!unnamedRefused(errno)) return fail(osError(errno, "create in", folder.path()));
  }
  for (int attempt = 0; attempt < tempCreationAttempts; ++attempt) {
    std::string name = std::string(prefix) + randomDigits() + std::string(suffix);
    const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return partFile(folder, fd, std::move(name));
    if (errno != EEXIST) return fail(osError(errno, "create", inFolder(folder, name)));
  }
  return fail(
      osError(EEXIST, "create", inFolder(folder, std::string(prefix) + "*" + std::string(suffix))));
}

partFile::partFile(partFile&& other) noexcept
    : folder_(other.folder_),
      handle_(std::exchange(other.handle_, -1)),
      name_(std::move(other.name_)),
      written_(other.written_),
      linked_(std::exchange(other.linked_, true)) {}

partFile::~partFile() {
  if (handle_ >= 0) ::close(asFd(handle_));
  if (!linked_ && !name_.empty()) (void)::unlinkat(asFd(folder_->handle_), name_.c_str(), 0);
}

std::string partFile::describe() const {
  return inFolder(*folder_, name_.empty() ? std::string("(unnamed)") : name_);
}

status partFile::write(std::span<const std::byte> data) {
  if (handle_ < 0) return fail(osError(EBADF, "write", describe()));
  while (!data.empty()) {
    const ssize_t n = ::write(asFd(handle_), data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(osError(errno, "write", describe()));
    data = data.subspan(static_cast<std::size_t>(n));
    const std::int64_t before = written_;
    written_ += n;
    for (std::int64_t end = (before / writeBehindWindow + 1) * writeBehindWindow; end <= written_;
         end += writeBehindWindow) {
      if (auto behind = writeBehind(end); !behind) return behind;
    }
  }
  return {};
}

status partFile::writeBehind(std::int64_t windowEnd) {
  const int fd = asFd(handle_);
  const std::int64_t start = windowEnd - writeBehindWindow;
  if (::sync_file_range(fd, start, writeBehindWindow, SYNC_FILE_RANGE_WRITE) != 0) {
    return unlessUnsupported(errno, describe());
  }
  if (start < writeBehindWindow) return {};
  const std::int64_t older = start - writeBehindWindow;
  constexpr unsigned waitForIt =
      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
  if (::sync_file_range(fd, older, writeBehindWindow, waitForIt) != 0) {
    return unlessUnsupported(errno, describe());
  }
  (void)::posix_fadvise(fd, older, writeBehindWindow, POSIX_FADV_DONTNEED);
  return {};
}

// Closing a descriptor is where some file systems (NFS) report a failed delayed write. An
// unnamed file must stay open until it is linked, so a duplicate is closed instead: the file
// system hears the same flush either way.
status partFile::finish() {
  if (handle_ < 0) return fail(osError(EBADF, "close", describe()));
  const int fd = name_.empty() ? ::dup(asFd(handle_)) : asFd(std::exchange(handle_, -1));
  if (fd < 0) return fail(osError(errno, "close", describe()));
  if (::close(fd) != 0 && errno != EINTR) return fail(osError(errno, "close", describe()));
  return {};
}

result<linkOutcome> partFile::link(const std::string& name) {
  if (linked_ || (name_.empty() && handle_ < 0)) {
    return fail(osError(EBADF, "link", inFolder(*folder_, name)));
  }
  const int dir = asFd(folder_->handle_);
  const int done =
      name_.empty() ? linkUnnamed(asFd(handle_), dir, name) : renameNoReplace(dir, name_, name);
  if (done == 0) {
    if (handle_ >= 0) ::close(asFd(std::exchange(handle_, -1)));
    linked_ = true;
    return linkOutcome::linked;
  }
  const int code = errno;
  if (code == EEXIST || entryAt(dir, name)) return linkOutcome::nameTaken;
  return fail(osError(code, "link", inFolder(*folder_, name)));
}

result<sourceFile> sourceFile::open(const std::string& path) {
  // Without blocking: a path that became a pipe since it was checked must not hang the open.
  // Reads of regular files are not affected by the flag.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fail(osError(errno, "open", path));
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return sourceFile(fd, path);
}

sourceFile::sourceFile(sourceFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

sourceFile::~sourceFile() {
  if (handle_ >= 0) ::close(asFd(handle_));
}

result<fileStatus> sourceFile::status() const {
  struct stat st {};
  if (::fstat(asFd(handle_), &st) != 0) return fail(osError(errno, "stat", path_));
  return toStatus(st, path_);
}

status sourceFile::readFull(std::span<std::byte> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n = ::read(asFd(handle_), buffer.data() + done, buffer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(osError(errno, "read", path_));
    if (n == 0) return fail(done == 0 ? eofError() : unexpectedEofError());
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace sail
