#include "base/utf16_windows.h"

#include <windows.h>

#include <utility>

namespace sail {

// The program's own codec, strictly: what MultiByteToWideChar and WideCharToMultiByte refuse
// with ERROR_NO_UNICODE_TRANSLATION under MB_ERR_INVALID_CHARS and WC_ERR_INVALID_CHARS.
result<std::wstring> toUtf16(std::string_view text) {
  const auto units = strictUtf16FromUtf8(text);
  if (!units) return fail(osError(ERROR_NO_UNICODE_TRANSLATION, "MultiByteToWideChar"));
  return std::wstring(units->begin(), units->end());
}

result<std::string> fromUtf16(std::wstring_view text) {
  auto utf8Text = strictUtf8FromUtf16(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
  if (!utf8Text) return fail(osError(ERROR_NO_UNICODE_TRANSLATION, "WideCharToMultiByte"));
  return std::move(*utf8Text);
}

}  // namespace sail
