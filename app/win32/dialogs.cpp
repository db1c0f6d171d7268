/*
 * Wraps the system's modal dialogs, the clipboard and the settings links, turning UTF-8 text into
 * UTF-16 on the way in and chosen paths back on the way out. A cancelled dialog is an ordinary
 * empty result, while failures the system reports come back as errors with a lead text for the
 * user. A message box can also publish its window handle while it is open, through a hook that
 * lives as long as the call. The two path helpers use no dialog and work on strings alone.
 */
#include "app/win32/dialogs.h"

#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/utf16_windows.h"

namespace sail {
namespace {

// The dialog's selection buffer, in UTF-16 units.
constexpr DWORD selectionUnits = 65536;

UINT iconFlag(messageIcon icon) {
  switch (icon) {
    case messageIcon::question:
      return MB_ICONQUESTION;
    case messageIcon::error:
      return MB_ICONERROR;
    case messageIcon::warning:
      // Leaves the switch rather than returning, so that a value outside the enumeration also gets
      // the warning icon.
      break;
  }
  return MB_ICONWARNING;
}

// Reads the thread's last error, so it has to be called before another system call can overwrite
// it.
error systemFailure(const std::string& lead, const char* operation) {
  return error::wrap(lead, osError(static_cast<int>(GetLastError()), operation));
}

// The shell allocates item lists with the COM task allocator, so delete would be the wrong way to
// free them.
struct freeItemList {
  void operator()(ITEMIDLIST* list) const { CoTaskMemFree(list); }
};
using itemList = std::unique_ptr<ITEMIDLIST, freeItemList>;

// Selects the start folder once the browser is up; `data` is that folder's path.
int CALLBACK browserStarted(HWND browser, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED && data != 0) {
    // TRUE says that the last argument is a path string; FALSE would mean an item list.
    SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, data);
  }
  return 0;
}

// Where the handle of the next dialog window made on this thread goes: a message box is one.
thread_local HWND* nextBox = nullptr;

// The hook is called for each window being created on the thread, with the new handle in w. The
// first one of class "#32770", the system's dialog class, is recorded, and nextBox is cleared so
// that a later dialog cannot replace it. The result of CallNextHookEx is passed on because a
// nonzero answer would stop the window from being made.
LRESULT CALLBACK windowMade(int code, WPARAM w, LPARAM l) {
  if (code == HCBT_CREATEWND && nextBox != nullptr) {
    const auto made = reinterpret_cast<HWND>(w);
    wchar_t type[16] = {};
    GetClassNameW(made, type, 16);
    if (std::wstring_view(type) == L"#32770") {
      *nextBox = made;
      nextBox = nullptr;
    }
  }
  return CallNextHookEx(nullptr, code, w, l);
}

// Watches for the box's window on this thread while it lives; `shown` is cleared again at its end.
class boxWatch {
 public:
  explicit boxWatch(HWND* shown) : shown_(shown) {
    if (shown_ == nullptr) return;
    nextBox = shown_;
    hook_ = SetWindowsHookExW(WH_CBT, &windowMade, nullptr, GetCurrentThreadId());
  }
  ~boxWatch() {
    if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
    // The box is gone by now, so the caller must not find its old handle here.
    if (shown_ != nullptr) *shown_ = nullptr;
    nextBox = nullptr;
  }
  boxWatch(const boxWatch&) = delete;
  boxWatch& operator=(const boxWatch&) = delete;

 private:
  HWND* shown_;
  HHOOK hook_ = nullptr;
};

}  // namespace

messageAnswer showMessage(HWND owner, const std::string& caption, const std::string& text,
                          messageIcon icon, messageButtons buttons, HWND* shown) {
  // "No" is the default button, so that a hasty Enter does not confirm.
  const UINT kind = buttons == messageButtons::yesNoDefaultNo ? MB_YESNO | MB_DEFBUTTON2 : MB_OK;
  // Named so that it lives until the function returns; a temporary would remove the hook before
  // the box opens.
  const boxWatch watch(shown);
  const int pressed =
      MessageBoxW(owner, wide(text).c_str(), wide(caption).c_str(), kind | iconFlag(icon));
  if (buttons == messageButtons::ok) return messageAnswer::ok;
  // Whatever is not a plain Yes counts as No, including the 0 of a box that could not be shown.
  return pressed == IDYES ? messageAnswer::yes : messageAnswer::no;
}

std::vector<std::wstring> selectedPaths(std::wstring_view buffer) {
  std::vector<std::wstring> parts;
  for (size_t start = 0; start < buffer.size() && buffer[start] != L'\0';) {
    // A last name without its NUL ends with the buffer; find then gives npos, which min cuts back
    // to the size.
    const size_t end = std::min(buffer.find(L'\0', start), buffer.size());
    parts.emplace_back(buffer.substr(start, end - start));
    start = end + 1;
  }
  // A single entry is already a full path. Otherwise the first is the folder: "C:\a", "x", "y"
  // become "C:\a\x" and "C:\a\y".
  if (parts.size() <= 1) return parts;
  std::wstring folder = parts.front();
  // A drive root such as "C:\" already ends in its separator, and a second one must not be added.
  if (!folder.ends_with(L'\\')) folder += L'\\';
  std::vector<std::wstring> paths;
  for (size_t i = 1; i < parts.size(); ++i) paths.push_back(folder + parts[i]);
  return paths;
}

result<std::vector<std::string>> openFiles(HWND owner, const std::string& title) {
  // The leading NUL tells the dialog that no file name is preset.
  std::wstring buffer(selectionUnits, L'\0');
  const std::wstring caption = wide(title);
  // The filter is a list of name and pattern pairs ended by an empty string; the second NUL of
  // that ending is the one c_str() supplies.
  const std::wstring filter = wide("所有文件 (*.*)") + L'\0' + L"*.*" + L'\0';
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.lpstrFile = buffer.data();
  dialog.nMaxFile = selectionUnits;
  dialog.lpstrTitle = caption.c_str();
  dialog.Flags =
      OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_NOCHANGEDIR | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  if (GetOpenFileNameW(&dialog) == 0) {
    const DWORD code = CommDlgExtendedError();
    // No extended error means that the user cancelled.
    if (code == 0) return std::vector<std::string>{};
    if (code == FNERR_BUFFERTOOSMALL) return fail("选择的文件太多，文件名放不下。请分几次发送。");
    return fail(error::wrap(
        "无法打开文件选择窗口：",
        error(errorKind::os, "错误代码 " + std::to_string(code), static_cast<int>(code))));
  }
  std::vector<std::string> paths;
  for (const std::wstring& path : selectedPaths(buffer)) paths.push_back(utf8(path));
  return paths;
}

std::wstring folderToSelect(std::string_view directory) {
  std::wstring path = wide(directory);
  // Done first, so that the prefix tests below need to know only one kind of separator.
  std::ranges::replace(path, L'/', L'\\');
  // The shell's names know nothing of the long-path prefix.
  if (path.starts_with(LR"(\\?\UNC\)")) {
    // The eight characters of the prefix give way to the two that begin a share:
    // "\\?\UNC\nas\files" becomes "\\nas\files".
    path.replace(0, 8, LR"(\\)");
  } else if (path.starts_with(LR"(\\?\)")) {
    path.erase(0, 4);
  }
  // "C:\" keeps its separator; a folder's trailing one goes.
  while (path.size() > 3 && path.ends_with(L'\\')) path.pop_back();
  return path;
}

result<std::optional<std::string>> browseFolder(HWND owner, const std::string& title,
                                                const std::string& start) {
  const std::wstring caption = wide(title);
  const std::wstring selected = folderToSelect(start);
  // The browser writes the folder's display name here and expects room for MAX_PATH characters.
  // The result is taken from the item list instead.
  std::wstring name(MAX_PATH, L'\0');
  BROWSEINFOW browse{};
  browse.hwndOwner = owner;
  browse.pidlRoot = nullptr;  // the whole shell namespace: any drive, the desktop, a USB stick
  browse.pszDisplayName = name.data();
  browse.lpszTitle = caption.c_str();
  browse.ulFlags = BIF_NEWDIALOGSTYLE | BIF_RETURNONLYFSDIRS;
  if (!selected.empty()) {
    browse.lpfn = &browserStarted;
    // Only the address is handed over, so the string has to outlive the call below.
    browse.lParam = reinterpret_cast<LPARAM>(selected.c_str());
  }
  const itemList chosen(SHBrowseForFolderW(&browse));
  if (!chosen) return std::optional<std::string>{};
  PWSTR path = nullptr;
  // An item without a file-system path is treated like a cancelled dialog.
  if (FAILED(SHGetNameFromIDList(chosen.get(), SIGDN_FILESYSPATH, &path)) || path == nullptr) {
    return std::optional<std::string>{};
  }
  std::string chosenPath = utf8(path);
  CoTaskMemFree(path);
  if (chosenPath.empty()) return std::optional<std::string>{};
  return std::optional<std::string>{std::move(chosenPath)};
}

status putOnClipboard(HWND owner, const std::string& text) {
  const std::wstring units = wide(text);
  // CF_UNICODETEXT is read up to a NUL, so the terminator is copied too.
  const size_t bytes = (units.size() + 1) * sizeof(wchar_t);
  // SetClipboardData asks for movable memory. Once it succeeds the system owns the block and it
  // must not be freed here.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (memory == nullptr) return fail(systemFailure("无法写入剪贴板：", "GlobalAlloc"));
  if (void* target = GlobalLock(memory); target != nullptr) {
    std::memcpy(target, units.c_str(), bytes);
    GlobalUnlock(memory);
  }
  if (OpenClipboard(owner) == 0) {
    // Built before GlobalFree, which could change the last error.
    const error failure = systemFailure("无法打开剪贴板，请稍后再试：", "OpenClipboard");
    GlobalFree(memory);
    return fail(failure);
  }
  EmptyClipboard();
  const bool placed = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  // Taken before CloseClipboard for the same reason, even when the data was placed and the error
  // goes unused.
  const error failure = systemFailure("无法写入剪贴板：", "SetClipboardData");
  CloseClipboard();
  if (!placed) {
    GlobalFree(memory);  // still ours: the clipboard took nothing
    return fail(failure);
  }
  return {};
}

std::string_view settingsUri(settingsPage page) {
  switch (page) {
    case settingsPage::ethernet:
      return "ms-settings:network-ethernet";
    case settingsPage::bluetooth:
      return "ms-settings:bluetooth";
    case settingsPage::network:
      break;
  }
  return "ms-settings:network-wifi";
}

status openSettingsPage(HWND owner, settingsPage page) {
  const std::string uri(settingsUri(page));
  // The returned HINSTANCE is no real handle but a number to compare, hence the cast.
  const auto done = reinterpret_cast<INT_PTR>(
      ShellExecuteW(owner, nullptr, wide(uri).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  constexpr INT_PTR lastFailure = 32;  // larger values mean success
  if (done > lastFailure) return {};
  return fail(systemFailure("无法打开 Windows 设置：", "ShellExecuteW"));
}

}  // namespace sail
