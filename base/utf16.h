// UTF-8 and UTF-16 text, converted both ways with the codec of utf8.h; the Windows layers speak
// UTF-16, the rest of the program UTF-8. The lenient entries never fail: each ill-formed piece
// becomes U+FFFD. The strict entries refuse ill-formed input instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sail {

// A byte that does not start a well-formed UTF-8 sequence becomes one U+FFFD.
[[nodiscard]] std::u16string utf16FromUtf8(std::string_view text);
// An unpaired surrogate becomes U+FFFD.
[[nodiscard]] std::string utf8FromUtf16(std::u16string_view text);

// nullopt where `text` is not well-formed UTF-8.
[[nodiscard]] std::optional<std::u16string> strictUtf16FromUtf8(std::string_view text);
// nullopt where `text` holds an unpaired surrogate.
[[nodiscard]] std::optional<std::string> strictUtf8FromUtf16(std::u16string_view text);

}  // namespace sail
