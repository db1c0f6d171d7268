#include "files/system_path_windows.h"

#include <windows.h>

#include <utility>

#include "base/utf16_windows.h"
#include "files/names.h"

namespace sail {
namespace {

constexpr std::string_view longPrefix = R"(\\?\)";

// GetFullPathNameW makes a path absolute and removes "." and ".." and turns '/' into '\', all of
// which the long-path form no longer does.
result<std::wstring> fullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return fail(osError(static_cast<int>(GetLastError()), "GetFullPathNameW"));
    if (n < full.size()) {
      full.resize(n);
      return full;
    }
    full.resize(n);
  }
}

result<std::wstring> longPath(const std::string& path) {
  if (path.starts_with(longPrefix)) return toUtf16(path);
  auto wide = toUtf16(path);
  if (!wide) return wide;
  auto full = fullPath(*wide);
  if (!full) return full;
  auto utf8 = fromUtf16(*full);
  if (!utf8) return fail(utf8.error());
  return toUtf16(longPathForm(*utf8));
}

}  // namespace

// A path the file API cannot be given fails as the file itself would, naming it.
result<std::wstring> systemPath(const std::string& path) {
  auto wide = longPath(path);
  if (!wide) return fail(osError(wide.error().code(), wide.error().operation(), path));
  return wide;
}

}  // namespace sail
