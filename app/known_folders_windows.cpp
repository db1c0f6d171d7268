// The user's folders from the shell's known-folder list.

// windows.h first: the shell's headers build on it.
// clang-format off
#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
// clang-format on

#include <filesystem>
#include <memory>
#include <system_error>

#include "app/known_folders.h"
#include "base/utf16_windows.h"
#include "base/utf8_path.h"

namespace sail {
namespace {

struct taskMemFree {
  void operator()(wchar_t* p) const { ::CoTaskMemFree(p); }
};

// The folder's path in UTF-8; empty when the shell names none.
std::string knownFolder(REFKNOWNFOLDERID id) {
  wchar_t* raw = nullptr;
  const HRESULT hr = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw);
  const std::unique_ptr<wchar_t, taskMemFree> path(raw);  // freed even when the call fails
  if (FAILED(hr) || !path) return {};
  return utf8(path.get());
}

bool isDirectory(const std::string& utf8Path) {
  std::error_code ec;
  return std::filesystem::is_directory(pathFromUtf8(utf8Path), ec);
}

}  // namespace

std::string homeFolder() {
  return knownFolder(FOLDERID_Profile);
}

std::string downloadsFolder() {
  std::string path = knownFolder(FOLDERID_Downloads);
  if (path.empty() || !isDirectory(path)) return {};
  return path;
}

}  // namespace sail
