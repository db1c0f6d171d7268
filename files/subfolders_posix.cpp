#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/files.h"

namespace sail {

// Opened relative to this folder's handle and never through a link: a folder planted as a link
// cannot lead a batch outside the save directory.
result<saveFolder> saveFolder::adoptChild(const std::string& name) const {
  const std::string path = joinPath(path_, name);
  const int fd = ::openat(static_cast<int>(handle_), name.c_str(),
                          O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(osError(errno, "open", path));
  return saveFolder(fd, path, *this);
}

result<std::optional<saveFolder>> saveFolder::makeChild(const std::string& name) const {
  if (::mkdirat(static_cast<int>(handle_), name.c_str(), 0777) != 0) {
    if (errno == EEXIST) return std::optional<saveFolder>();
    return fail(osError(errno, "mkdir", joinPath(path_, name)));
  }
  auto child = adoptChild(name);
  if (!child) return fail(child.error());
  return std::optional<saveFolder>(std::move(*child));
}

}  // namespace sail
