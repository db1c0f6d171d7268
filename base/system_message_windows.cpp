#include <windows.h>

#include "base/system_message.h"
#include "base/utf16_windows.h"

namespace sail {

// The narrow texts of the C++ library come in the ANSI code page, which is not UTF-8 on most
// Windows installations; the wide text of the system converts without loss.
std::string systemMessage(int code) {
  wchar_t* text = nullptr;
  const DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD length = ::FormatMessageW(flags, nullptr, static_cast<DWORD>(code), 0,
                                  reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // The system ends its texts with a line break (and sometimes a space).
  while (length > 0 &&
         (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' ')) {
    --length;
  }
  std::string out = utf8({text, length});
  if (text != nullptr) ::LocalFree(text);
  if (out.empty()) out = "未知的系统错误（代码 " + std::to_string(code) + "）";
  return out;
}

}  // namespace sail
