#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "files/files.h"
#include "files/name_limit_linux.h"

namespace sail {
namespace {

fileStatus toStatus(const struct stat& st, const std::string& path) {
  return {lastElement(path),
          S_ISREG(st.st_mode),
          static_cast<std::int64_t>(st.st_size),
          {st.st_mtim.tv_sec, st.st_mtim.tv_nsec}};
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

bool entryAt(int dir, const std::string& name) {
  struct stat st {};
  return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// linkat refuses an existing name, so nothing is ever replaced. Unnamed files come from file
// systems with hard links (FAT and exFAT, kernel or FUSE, refuse O_TMPFILE, so the named form is
// used there); one that made an unnamed file and then refused to link it fails the save with
// its own error, as nothing but a copy could give such a file a name.
int linkUnnamed(int fd, int dir, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW);
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `name` in `dir` is the file open as `fd`, and `opened` its status then.
bool stillNamed(int dir, const std::string& name, int fd, struct stat& opened) {
  struct stat listed {};
  return ::fstat(fd, &opened) == 0 &&
         ::fstatat(dir, name.c_str(), &listed, AT_SYMLINK_NOFOLLOW) == 0 &&
         sameFile(opened, listed);
}

bool stillNamed(int dir, const std::string& name, int fd) {
  struct stat opened {};
  return stillNamed(dir, name, fd, opened);
}

// FAT's hidden attribute, which Windows and file managers honour; asked only of FAT and exFAT,
// where the ioctl means what it says. Where it fails the file stays visible.
bool setHidden(int fd, bool hidden) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;
  if (fs.f_type != MSDOS_SUPER_MAGIC && fs.f_type != EXFAT_SUPER_MAGIC) return false;
  __u32 attributes = 0;
  if (::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) != 0) return false;
  attributes = hidden ? (attributes | ATTR_HIDDEN) : (attributes & ~__u32{ATTR_HIDDEN});
  return ::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &attributes) == 0;
}

// A named temporary file is locked for as long as this process has it (flock: the kernel drops
// the lock when the last descriptor closes, so a process that dies drops it too). Made in two
// steps, create and lock, so a clean-up in another process (removeAbandonedParts) can find the
// new file before its lock and remove it: then the name no longer leads to our file, or the lock
// is the clean-up's, and the caller tries another name. On a file system without locks no
// clean-up can take one either, so the file is safe unlocked there.
enum class lockedOutcome { made, nameTaken, raced };

lockedOutcome createLocked(int dir, const std::string& name, int& fd) {
  fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return lockedOutcome::nameTaken;
  const int locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
  if (locked == 0 ? stillNamed(dir, name, fd) : (locked != EWOULDBLOCK && locked != EINTR)) {
    return lockedOutcome::made;
  }
  ::close(std::exchange(fd, -1));
  return lockedOutcome::raced;
}

// On FAT and exFAT through FUSE there is neither the no-replace rename (EINVAL) nor a hard link
// (EPERM). The final name is then made as an empty file of our own, exclusively, so a taken name
// fails with EEXIST as the other routes do; while we hold it open we check that the name still
// leads to it, empty, and rename the temporary file over it. The rename replaces only that
// placeholder. The window that remains: another process that deletes our placeholder and puts a
// file of its own under the name between the check and the rename loses that file; and a
// process killed between creating the placeholder and the rename leaves an empty file under the
// final name. A FUSE driver keeps the replaced placeholder as ".fuse_hidden…" until it has
// handled our close of it, which it removes then.
int renameOverPlaceholder(int fromDir, const std::string& from, int dir, const std::string& to) {
  const int held = ::openat(dir, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (held < 0) return -1;
  struct stat placeholder {};
  int code = EEXIST;
  if (stillNamed(dir, to, held, placeholder) && placeholder.st_size == 0) {
    if (::renameat(fromDir, from.c_str(), dir, to.c_str()) == 0) {
      ::close(held);
      return 0;
    }
    code = errno;
    if (stillNamed(dir, to, held)) (void)::unlinkat(dir, to.c_str(), 0);
  }
  ::close(held);
  errno = code;
  return -1;
}

// The file system has no hard links.
bool noHardLinks(int code) {
  return code == EPERM || code == EOPNOTSUPP || code == ENOSYS;
}

// Moves `from` in `fromDir` to `to` in `dir` (both on one file system: `dir` is the same
// folder or one made inside it).
int renameNoReplace(int fromDir, const std::string& from, int dir, const std::string& to) {
  if (::renameat2(fromDir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without the no-replace rename: a hard link is created only where no entry
  // exists, so the target is never replaced either.
  if (::linkat(fromDir, from.c_str(), dir, to.c_str(), 0) == 0) {
    (void)::unlinkat(fromDir, from.c_str(), 0);
    return 0;
  }
  if (!noHardLinks(errno)) return -1;
  return renameOverPlaceholder(fromDir, from, dir, to);
}

// Removes the temporary file `name` if it was abandoned: a regular file that no process holds
// locked. The clean-up takes the lock itself before it removes the file and checks that the name
// still leads to the file it locked, so a file that a receiver has just made under a name that
// was free a moment ago is never the one removed.
void removeIfAbandoned(int dir, const std::string& name) {
  struct stat listed {};
  if (::fstatat(dir, name.c_str(), &listed, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(listed.st_mode)) {
    return;
  }
  const int fd =
      ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened {};
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillNamed(dir, name, fd, opened) &&
      S_ISREG(opened.st_mode) && sameFile(opened, listed)) {
    (void)::unlinkat(dir, name.c_str(), 0);
  }
  ::close(fd);
}

std::vector<std::string> checkedPartNamesIn(int dir) {
  std::vector<std::string> names;
  const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return names;
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return names;
  }
  while (const dirent* entry = ::readdir(entries)) {
    if (isCheckedPartName(entry->d_name)) names.emplace_back(entry->d_name);
  }
  ::closedir(entries);
  return names;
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
  return saveFolder(fd, path, volumeNameLimit(fd));
}

// A receiver that dies (killed, or the power gone) while it writes a named temporary file
// leaves that file behind. Such a file is recognised by three marks, and only a file with all
// three is removed:
// - its name is of the checked form (isCheckedPartName) that only a receiver makes for its
//   temporary files. A received file never has it: a received name of the temporary form is
//   saved under a numbered variant, which is not of that form (saveWithoutOverwrite). A user's
//   own file has it only if the user copied the twenty digits of such a name by hand;
// - it is a regular file (not a link, folder or device);
// - no process holds its lock, which a live receiver takes the moment after it makes the file
//   (createLocked deals with a clean-up that comes in between) and keeps to the file's end.
void saveFolder::removeAbandonedParts() const {
  const int dir = asFd(handle_);
  for (const std::string& name : checkedPartNamesIn(dir)) removeIfAbandoned(dir, name);
}

// A volume that refuses a name says so on creation: fusefat refuses every name outside ASCII
// with EPERM, others with EINVAL or EILSEQ. The probe is closed before it is removed, so a FUSE
// driver removes it at once, and only an empty regular file that is still the one made is.
std::optional<bool> saveFolder::takesName(const std::string& name) const {
  const int dir = asFd(handle_);
  const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EPERM || errno == EINVAL || errno == EILSEQ) return false;
    return std::nullopt;
  }
  struct stat made {};
  const bool known = ::fstat(fd, &made) == 0;
  ::close(fd);
  struct stat listed {};
  if (known && ::fstatat(dir, name.c_str(), &listed, AT_SYMLINK_NOFOLLOW) == 0 &&
      sameFile(made, listed) && S_ISREG(listed.st_mode) && listed.st_size == 0) {
    (void)::unlinkat(dir, name.c_str(), 0);
  }
  return true;
}

// The blocks free to unprivileged users: what a receiver that is not root can fill.
result<std::uint64_t> saveFolder::freeBytes() const {
  struct statvfs fs {};
  if (::fstatvfs(asFd(handle_), &fs) != 0) return fail(osError(errno, "statvfs", path_));
  return std::uint64_t{fs.f_bavail} * fs.f_frsize;
}

saveFolder::~saveFolder() {
  if (handle_ >= 0) ::close(asFd(handle_));
}

result<partFile> partFile::create(const saveFolder& folder, std::string receiving, form wanted) {
  const int dir = asFd(folder.handle_);
  if (wanted == form::unnamedWherePossible && procFdAvailable()) {
    const int fd = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) return partFile(folder, fd, {}, std::move(receiving));
    if (!unnamedRefused(errno)) return fail(osError(errno, "create", describe(folder, receiving)));
  }
  return createNamed(folder, std::move(receiving));
}

result<std::optional<std::intptr_t>> partFile::createExclusive(const saveFolder& folder,
                                                               const std::string& name,
                                                               const std::string& described) {
  int fd = -1;
  const lockedOutcome made = createLocked(asFd(folder.home_.handle), name, fd);
  if (made == lockedOutcome::made) return fd;
  if (made == lockedOutcome::nameTaken && errno != EEXIST) {
    return fail(osError(errno, "create", described));
  }
  return std::nullopt;
}

status partFile::prepareNamed() {
  hidden_ = setHidden(asFd(handle_), true);
  return {};
}

error partFile::everyNameTaken(const std::string& described) {
  return osError(EEXIST, "create", described);
}

// A named file is removed while its lock is still held, so no clean-up can meet it unlocked.
partFile::~partFile() {
  if (!linked_ && !name_.empty()) {
    (void)::unlinkat(asFd(folder_->home_.handle), name_.c_str(), 0);
  }
  if (handle_ >= 0) ::close(asFd(handle_));
}

result<std::size_t> partFile::writeSome(std::span<const std::byte> data) {
  if (handle_ < 0) return fail(osError(EBADF, "write", describe()));
  for (;;) {
    const ssize_t n = ::write(asFd(handle_), data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(osError(errno, "write", describe()));
    return static_cast<std::size_t>(n);
  }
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

// Closing a descriptor is where some file systems (NFS) report a failed delayed write. The file
// must stay open until it is linked (an unnamed file would vanish, a named one would lose its
// lock), so a duplicate is closed instead: the file system hears the same flush either way.
status partFile::finish() {
  if (handle_ < 0) return fail(osError(EBADF, "close", describe()));
  const int fd = ::dup(asFd(handle_));
  if (fd < 0) return fail(osError(errno, "close", describe()));
  if (::close(fd) != 0 && errno != EINTR) return fail(osError(errno, "close", describe()));
  return {};
}

result<linkOutcome> partFile::link(const std::string& name) {
  if (linked_ || handle_ < 0) {
    return fail(osError(EBADF, "link", joinPath(folder_->path(), name)));
  }
  const int dir = asFd(folder_->handle_);
  const int done = name_.empty() ? linkUnnamed(asFd(handle_), dir, name)
                                 : renameNoReplace(asFd(folder_->home_.handle), name_, dir, name);
  if (done == 0) {
    if (hidden_) (void)setHidden(asFd(handle_), false);
    ::close(asFd(std::exchange(handle_, -1)));
    linked_ = true;
    return linkOutcome::linked;
  }
  const int code = errno;
  if (code == EEXIST || entryAt(dir, name)) return linkOutcome::nameTaken;
  return fail(osError(code, "link", joinPath(folder_->path(), name)));
}

result<sourceFile> sourceFile::open(const std::string& path) {
  // Without blocking: a path that became a pipe since it was checked must not hang the open.
  // Reads of regular files are not affected by the flag.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fail(osError(errno, "open", path));
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return sourceFile(fd, path);
}

sourceFile::~sourceFile() {
  if (handle_ >= 0) ::close(asFd(handle_));
}

result<fileStatus> sourceFile::status() const {
  struct stat st {};
  if (::fstat(asFd(handle_), &st) != 0) return fail(osError(errno, "stat", path_));
  return toStatus(st, path_);
}

result<std::size_t> sourceFile::readSome(std::span<std::byte> buffer) {
  for (;;) {
    const ssize_t n = ::read(asFd(handle_), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(osError(errno, "read", path_));
    return static_cast<std::size_t>(n);
  }
}

}  // namespace sail
