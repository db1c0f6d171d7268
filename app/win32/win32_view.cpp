/*
 * Carries the controller's calls over to the Win32 window: simple ones as messages to a control,
 * those touching layout, tooltips or focus through mainWindow, and dialogs, clipboard and settings
 * through helpers given the window's handle. The one piece of changing state held directly here is
 * question_, which lets closeQuestion reach a box that messageBox is still waiting on.
 */
#include "app/win32/win32_view.h"

#include <commctrl.h>

#include <utility>

#include "app/win32/dialogs.h"
#include "base/utf16_windows.h"

namespace sail {

void win32View::setEnabled(control c, bool enabled) {
  HWND w = window_.item(c);
  // A disabled control loses the focus and nothing takes it over: the keyboard would stop.
  const bool focused = !enabled && GetFocus() == w;
  // The focus is read before this call because disabling the control takes it away, and afterwards
  // nothing would tell that it had been here.
  EnableWindow(w, enabled ? TRUE : FALSE);
  if (focused) window_.passFocusOn(c);
}

void win32View::setVisible(control c, bool visible) {
  window_.setVisible(c, visible);
}

void win32View::setReadOnly(control c, bool readOnly) {
  // Edit controls alone understand this message, so `c` must be one.
  SendMessageW(window_.item(c), EM_SETREADONLY, readOnly ? TRUE : FALSE, 0);
}

void win32View::setText(control c, const std::string& text) {
  window_.setText(c, text);
}

std::string win32View::text(control c) const {
  HWND w = window_.item(c);
  if (c == control::mode) {
    const auto index = SendMessageW(w, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR) return {};
    // CB_GETLBTEXTLEN leaves out the terminating null that CB_GETLBTEXT writes, hence the extra
    // unit. An item of 6 units gets a buffer of 7, and the resize cuts it back to the 6 reported
    // as copied.
    std::wstring item(static_cast<size_t>(SendMessageW(w, CB_GETLBTEXTLEN, index, 0)) + 1, L'\0');
    item.resize(static_cast<size_t>(
        SendMessageW(w, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(item.data()))));
    return utf8(item);
  }
  // GetWindowTextLengthW may report more than the text really has, so the final length comes from
  // what GetWindowTextW copied.
  std::wstring content(static_cast<size_t>(GetWindowTextLengthW(w)) + 1, L'\0');
  content.resize(
      static_cast<size_t>(GetWindowTextW(w, content.data(), static_cast<int>(content.size()))));
  return utf8(content);
}

void win32View::setToolTip(control c, const std::string& text) {
  window_.setToolTip(c, text);
}

int win32View::modeIndex() const {
  const auto index = SendMessageW(window_.item(control::mode), CB_GETCURSEL, 0, 0);
  // No selection reads as 0, the same as the first item, whereas text() returns an empty string
  // for it.
  return index == CB_ERR ? 0 : static_cast<int>(index);
}

void win32View::selectMode(int index) {
  // Selecting the current mode runs no change event, so an event that sets the same mode again
  // does not go round in circles.
  if (index == modeIndex()) return;
  SendMessageW(window_.item(control::mode), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  // CB_SETCURSEL notifies nobody; a changed selection runs the same event as a user's choice.
  window_.modeChanged();
}

void win32View::setProgress(int thousandths) {
  SendMessageW(window_.item(control::bar), PBM_SETPOS, static_cast<WPARAM>(thousandths), 0);
}

messageAnswer win32View::messageBox(const std::string& caption, const std::string& text,
                                    messageIcon icon, messageButtons buttons) {
  // Other boxes leave question_ alone, so closeQuestion cannot answer them.
  if (buttons != messageButtons::yesNoDefaultNo) {
    return showMessage(window_.handle(), caption, text, icon, buttons);
  }
  HWND outer = std::exchange(question_, nullptr);  // a question asked while another is open
  const messageAnswer answer =
      showMessage(window_.handle(), caption, text, icon, buttons, &question_);
  // With question A open and B asked on top, `outer` keeps A's handle while question_ is B's. When
  // B returns, question_ is A's again, and after A it is null.
  question_ = outer;
  return answer;
}

// The press is posted, not sent, so this returns at once and the box closes in its own message
// loop, after which messageBox returns. With nested questions only the innermost is answered.
void win32View::closeQuestion() {
  // As the box's own No button does.
  if (question_ != nullptr) PostMessageW(question_, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
}

result<std::optional<std::string>> win32View::chooseFolder(const std::string& title,
                                                           const std::string& start) {
  return browseFolder(window_.handle(), title, start);
}

result<std::vector<std::string>> win32View::chooseFiles(const std::string& title) {
  return openFiles(window_.handle(), title);
}

status win32View::setClipboard(const std::string& text) {
  return putOnClipboard(window_.handle(), text);
}

status win32View::openSettings(settingsPage page) {
  return openSettingsPage(window_.handle(), page);
}

void win32View::showTaskbar(const taskbarState& state) {
  taskbar_.show(state);
}

void win32View::requestAttention() {
  taskbar_.flashUnlessInFront();
}

void win32View::post(std::function<void()> step) {
  window_.post(std::move(step));
}

}  // namespace sail
