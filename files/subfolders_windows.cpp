#include <windows.h>

#include "files/files.h"
#include "files/system_path_windows.h"

namespace sail {
namespace {

error lastError(std::string operation, const std::string& file) {
  return osError(static_cast<int>(GetLastError()), std::move(operation), file);
}

}  // namespace

// The parent is held open without delete sharing, so its path stays its own while the child is
// made and opened by path. A reparse point (a junction or link planted under the name) is opened
// as itself and refused, never followed.
result<saveFolder> saveFolder::adoptChild(const std::string& name) const {
  const std::string path = joinPath(path_, name);
  auto wide = systemPath(path);
  if (!wide) return fail(wide.error());
  const HANDLE folder = CreateFileW(
      wide->c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return fail(lastError("open", path));
  BY_HANDLE_FILE_INFORMATION info{};
  const bool plainFolder = GetFileInformationByHandle(folder, &info) &&
                           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                           (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
  if (!plainFolder) {
    CloseHandle(folder);
    return fail(osError(ERROR_DIRECTORY, "open", path));
  }
  return saveFolder(reinterpret_cast<std::intptr_t>(folder), path, *this);
}

result<std::optional<saveFolder>> saveFolder::makeChild(const std::string& name) const {
  const std::string path = joinPath(path_, name);
  auto wide = systemPath(path);
  if (!wide) return fail(wide.error());
  if (!CreateDirectoryW(wide->c_str(), nullptr)) {
    if (GetLastError() == ERROR_ALREADY_EXISTS) return std::optional<saveFolder>();
    return fail(lastError("mkdir", path));
  }
  auto child = adoptChild(name);
  if (!child) return fail(child.error());
  return std::optional<saveFolder>(std::move(*child));
}

}  // namespace sail
