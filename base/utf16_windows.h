// The Windows API's UTF-16 text as wchar_t strings, over the conversions of utf16.h. Only
// *_windows.cpp files include this. `wide` and `utf8` never fail (ill-formed pieces become
// U+FFFD); `toUtf16` and `fromUtf16` refuse ill-formed input as the system's own converters do.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/utf16.h"

namespace sail {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");

[[nodiscard]] inline std::wstring wide(std::string_view utf8Text) {
  const std::u16string units = utf16FromUtf8(utf8Text);
  return {units.begin(), units.end()};
}

[[nodiscard]] inline std::string utf8(std::wstring_view units) {
  return utf8FromUtf16(
      std::u16string_view(reinterpret_cast<const char16_t*>(units.data()), units.size()));
}

// Fails (ERROR_NO_UNICODE_TRANSLATION) on text that is not well-formed UTF-8.
[[nodiscard]] result<std::wstring> toUtf16(std::string_view text);
// Fails (ERROR_NO_UNICODE_TRANSLATION) on a lone surrogate.
[[nodiscard]] result<std::string> fromUtf16(std::wstring_view text);

}  // namespace sail
