// windows.h first: shellapi.h builds on it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <algorithm>
#include <memory>

#include "app/cli/process.h"
#include "base/utf16.h"

namespace sail::cli {
namespace {

// WriteConsoleW takes at most this many UTF-16 units at a time on older consoles.
constexpr std::size_t consoleChunk = 8192;

struct localFree {
  void operator()(wchar_t** p) const { ::LocalFree(p); }
};

bool isConsole(HANDLE h) {
  DWORD mode = 0;
  return ::GetConsoleMode(h, &mode) != 0;
}

// A chunk never ends between the two halves of a surrogate pair.
std::size_t chunkLength(std::u16string_view text) {
  if (text.size() <= consoleChunk) return text.size();
  const char16_t last = text[consoleChunk - 1];
  return last >= 0xD800 && last < 0xDC00 ? consoleChunk - 1 : consoleChunk;
}

void writeConsole(HANDLE h, std::u16string_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    const auto length = static_cast<DWORD>(chunkLength(text));
    if (!::WriteConsoleW(h, text.data(), length, &written, nullptr) || written == 0) return;
    text.remove_prefix(written);
  }
}

void writeBytes(HANDLE h, std::string_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    const auto length = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 20));
    if (!::WriteFile(h, text.data(), length, &written, nullptr) || written == 0) return;
    text.remove_prefix(written);
  }
}

void writeTo(DWORD stream, std::string_view text) {
  const HANDLE h = ::GetStdHandle(stream);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  if (isConsole(h)) {
    writeConsole(h, utf16FromUtf8(text));
  } else {
    writeBytes(h, text);
  }
}

}  // namespace

// The C runtime's argv is in the ANSI code page, which cannot hold every file name; the
// process's UTF-16 command line can.
std::vector<std::string> programArguments(int, char**) {
  int count = 0;
  const std::unique_ptr<wchar_t*, localFree> wide(
      ::CommandLineToArgvW(::GetCommandLineW(), &count));
  if (!wide) return {};
  std::vector<std::u16string_view> argv;
  for (int i = 0; i < count; ++i)
    argv.emplace_back(reinterpret_cast<const char16_t*>(wide.get()[i]));
  return argumentsFromUtf16(argv);
}

void prepareProcess() {}

void writeOut(std::string_view text) {
  writeTo(STD_OUTPUT_HANDLE, text);
}

void writeErr(std::string_view text) {
  writeTo(STD_ERROR_HANDLE, text);
}

// The progress line is rewritten with "\r" and the erase-to-end sequence, which a console
// obeys only with virtual-terminal processing on.
bool enableErrRewriting() {
  const HANDLE h = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (h == nullptr || h == INVALID_HANDLE_VALUE || !::GetConsoleMode(h, &mode)) return false;
  return ::SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace sail::cli
