#include "session/utf16_windows.h"

#include <windows.h>

#include <utility>

#include "base/utf16.h"
#include "session/names.h"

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

}  // namespace

// The program's own codec, strictly: what MultiByteToWideChar and WideCharToMultiByte refuse
// with ERROR_NO_UNICODE_TRANSLATION under MB_ERR_INVALID_CHARS and WC_ERR_INVALID_CHARS.
result<std::wstring> toUtf16(std::string_view text) {
  const auto wide = strictUtf16FromUtf8(text);
  if (!wide) return fail(osError(ERROR_NO_UNICODE_TRANSLATION, "MultiByteToWideChar"));
  return std::wstring(wide->begin(), wide->end());
}

result<std::string> fromUtf16(std::wstring_view text) {
  const std::u16string units(text.begin(), text.end());
  auto utf8 = strictUtf8FromUtf16(units);
  if (!utf8) return fail(osError(ERROR_NO_UNICODE_TRANSLATION, "WideCharToMultiByte"));
  return std::move(*utf8);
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
