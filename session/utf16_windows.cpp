#include "session/utf16_windows.h"

#include <windows.h>

#include <limits>

#include "session/names.h"

namespace sail {
namespace {

constexpr std::string_view longPrefix = R"(\\?\)";

bool tooLong(std::size_t size) {
  return size > static_cast<std::size_t>(std::numeric_limits<int>::max());
}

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

}  // namespace

result<std::wstring> toUtf16(std::string_view text) {
  if (text.empty()) return std::wstring();
  if (tooLong(text.size())) return fail(osError(ERROR_BUFFER_OVERFLOW, "MultiByteToWideChar"));
  const int size = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (n <= 0) return fail(osError(static_cast<int>(GetLastError()), "MultiByteToWideChar"));
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), n);
  return wide;
}

result<std::string> fromUtf16(std::wstring_view text) {
  if (text.empty()) return std::string();
  if (tooLong(text.size())) return fail(osError(ERROR_BUFFER_OVERFLOW, "WideCharToMultiByte"));
  const int size = static_cast<int>(text.size());
  const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, nullptr, 0,
                                    nullptr, nullptr);
  if (n <= 0) return fail(osError(static_cast<int>(GetLastError()), "WideCharToMultiByte"));
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, utf8.data(), n, nullptr,
                      nullptr);
  return utf8;
}

result<std::wstring> systemPath(const std::string& path) {
  if (path.starts_with(longPrefix)) return toUtf16(path);
  auto wide = toUtf16(path);
  if (!wide) return wide;
  auto full = fullPath(*wide);
  if (!full) return full;
  auto utf8 = fromUtf16(*full);
  if (!utf8) return fail(utf8.error());
  return toUtf16(longPathForm(*utf8));
}

}  // namespace sail
