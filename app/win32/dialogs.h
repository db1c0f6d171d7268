// The system's own boxes and dialogs, owned by the main window: message boxes, the open-file
// dialog, the folder browser, the clipboard and the settings pages opened through the shell.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/view.h"

namespace sail {

// `owner` may be null (the error box shown when there is no window). `shown`, when given, holds
// the box's handle while the box is open, so that a step running meanwhile can end it.
messageAnswer showMessage(HWND owner, const std::string& caption, const std::string& text,
                          messageIcon icon, messageButtons buttons, HWND* shown = nullptr);
// Several existing files; absolute paths, empty when cancelled.
[[nodiscard]] result<std::vector<std::string>> openFiles(HWND owner, const std::string& title);
// A file-system folder anywhere in the shell's namespace; the browser opens with `start` shown
// and selected when that names a folder. nullopt when cancelled.
[[nodiscard]] result<std::optional<std::string>> browseFolder(HWND owner, const std::string& title,
                                                              const std::string& start);
[[nodiscard]] status putOnClipboard(HWND owner, const std::string& text);
// The settings app's URI of `page`.
[[nodiscard]] std::string_view settingsUri(settingsPage page);
[[nodiscard]] status openSettingsPage(HWND owner, settingsPage page);

// The paths in the open-file dialog's buffer: one full path, or a folder followed by file names,
// each ended by a NUL, the list ended by another NUL.
[[nodiscard]] std::vector<std::wstring> selectedPaths(std::wstring_view buffer);
// The folder browser's start selection for the save directory `directory`, as the shell names
// it: backslashes, no long-path prefix, no trailing separator. Empty when there is none.
[[nodiscard]] std::wstring folderToSelect(std::string_view directory);

}  // namespace sail
