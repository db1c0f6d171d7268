// The Windows API's UTF-16 text as wchar_t strings, over the core's conversions (base/utf16.h).
#pragma once

#include <string>
#include <string_view>

#include "base/utf16.h"

namespace sail {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");

[[nodiscard]] inline std::wstring wide(std::string_view utf8) {
  const std::u16string units = utf16FromUtf8(utf8);
  return {units.begin(), units.end()};
}

[[nodiscard]] inline std::string utf8(std::wstring_view units) {
  return utf8FromUtf16(
      std::u16string_view(reinterpret_cast<const char16_t*>(units.data()), units.size()));
}

}  // namespace sail
