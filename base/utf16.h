// UTF-8 and UTF-16 text, converted both ways; the Windows layers speak UTF-16, the rest of the
// program UTF-8. Ill-formed input never fails: each bad piece becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace sail {

// A byte that does not start a well-formed UTF-8 sequence becomes one U+FFFD.
[[nodiscard]] std::u16string utf16FromUtf8(std::string_view text);
// An unpaired surrogate becomes U+FFFD.
[[nodiscard]] std::string utf8FromUtf16(std::u16string_view text);

}  // namespace sail
