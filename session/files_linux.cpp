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

}  // namespace

result<fileStatus> statPath(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(osError(errno, "stat " + path));
  return toStatus(st, path);
}

bool entryExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

status moveNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return fail(osError(errno, "rename " + to));
  // A file system without the no-replace rename: a hard link is created only where no entry
  // exists, so the target is never replaced either.
  if (::link(from.c_str(), to.c_str()) != 0) return fail(osError(errno, "link " + to));
  (void)::unlink(from.c_str());
  return {};
}

status removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return fail(osError(errno, "remove " + path));
  return {};
}

result<partFile> partFile::create(const std::string& directory) {
  const std::string lead =
      directory.empty() || directory.back() == '/' ? directory : directory + '/';
  for (int attempt = 0; attempt < tempCreationAttempts; ++attempt) {
    std::string path = lead;
    path.append(prefix).append(randomDigits()).append(suffix);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return partFile(fd, std::move(path));
    if (errno != EEXIST) return fail(osError(errno, "create " + path));
  }
  return fail(osError(EEXIST, "create " + lead + std::string(prefix) + "*" + std::string(suffix)));
}

partFile::partFile(partFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

partFile::~partFile() {
  if (handle_ >= 0) ::close(asFd(handle_));
}

status partFile::write(std::span<const std::byte> data) {
  if (handle_ < 0) return fail(osError(EBADF, "write " + path_));
  while (!data.empty()) {
    const ssize_t n = ::write(asFd(handle_), data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(osError(errno, "write " + path_));
    data = data.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

status partFile::close() {
  if (handle_ < 0) return {};
  const int fd = asFd(std::exchange(handle_, -1));
  if (::close(fd) != 0 && errno != EINTR) return fail(osError(errno, "close " + path_));
  return {};
}

result<sourceFile> sourceFile::open(const std::string& path) {
  // Without blocking: a path that became a pipe since it was checked must not hang the open.
  // Reads of regular files are not affected by the flag.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fail(osError(errno, "open " + path));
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
  if (::fstat(asFd(handle_), &st) != 0) return fail(osError(errno, "stat " + path_));
  return toStatus(st, path_);
}

status sourceFile::readFull(std::span<std::byte> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n = ::read(asFd(handle_), buffer.data() + done, buffer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(osError(errno, "read " + path_));
    if (n == 0) return fail(done == 0 ? eofError() : unexpectedEofError());
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace sail
