// The main window's messages: its controls' notices, colours, keys and drops, and the DPI.
// windows.h comes before the other system headers, which build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <shellapi.h>

#include <algorithm>

#include "app/win32/main_window.h"
#include "base/utf16_windows.h"

namespace sail {

using namespace windowParts;

LRESULT mainWindow::onMessage(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_COMMAND:
      command(LOWORD(w), HIWORD(w));
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      return colours(reinterpret_cast<HDC>(w), reinterpret_cast<HWND>(l), message, w, l);
    case WM_ERASEBKGND:
      paint(reinterpret_cast<HDC>(w));
      return 1;
    case WM_SIZE:
      arrange();
      return 0;
    case WM_GETMINMAXINFO: {
      const layout::size smallest = smallestClient();
      reinterpret_cast<MINMAXINFO*>(l)->ptMinTrackSize = {smallest.width + frame_.width,
                                                          smallest.height + frame_.height};
      return 0;
    }
    case WM_ACTIVATE:
      // Keyboard focus stays on the control that had it when the user comes back.
      if (LOWORD(w) == WA_INACTIVE) {
        focused_ = GetFocus();
      } else if (focused_ != nullptr && IsChild(handle(), focused_) != 0) {
        restoreFocus();
        return 0;
      }
      break;
    case WM_DROPFILES:
      dropped(reinterpret_cast<HDROP>(w));
      return 0;
    case WM_CLOSE:
      fire(events_.closing);
      destroy();
      return 0;
    case WM_DESTROY:
      // A window that was never shown ends no message loop: the error box that follows a
      // failed start needs one.
      if (quitWhenDestroyed_) PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(handle(), message, w, l);
}

void mainWindow::dpiChanged(layout::size client) {
  fonts_ = std::make_unique<fontSet>(dpi());
  applyFonts();
  setIcons(reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(handle(), GWLP_HINSTANCE)));
  frame_ = measureFrame();
  resizeClient(client);
  arrange();
}

LRESULT mainWindow::colours(HDC dc, HWND child, UINT message, WPARAM w, LPARAM l) {
  const auto found = std::find_if(parts_.begin(), parts_.end(), [child](const auto& entry) {
    return entry.second.hwnd == child;
  });
  if (found == parts_.end()) return DefWindowProcW(handle(), message, w, l);
  const part& p = found->second;
  if (p.kind == kind::edit || p.kind == kind::list) return DefWindowProcW(handle(), message, w, l);
  SetTextColor(dc, colorref(p.ink));
  SetBkColor(dc, colorref(groundColour(p.ground)));
  return reinterpret_cast<LRESULT>(brush(p.ground));
}

void mainWindow::command(int id, int code) {
  if (id == named(control::mode)) {
    modeNotice(code);
    return;
  }
  if (id == named(control::code)) {
    if (code == EN_CHANGE) fire(events_.keyEdited);
    return;
  }
  if (code != BN_CLICKED) return;
  const auto found = parts_.find(id);
  if (found == parts_.end() || found->second.kind != kind::button) return;
  static const std::map<int, std::function<void()> windowEvents::*> clicks{
      {named(control::settings), &windowEvents::openSettings},
      {named(control::create), &windowEvents::host},
      {named(control::disconnect), &windowEvents::reset},
      {named(control::firewall), &windowEvents::fixFirewall},
      {named(control::join), &windowEvents::connect},
      {named(control::copy), &windowEvents::copyInvite},
      {named(control::folder), &windowEvents::chooseFolder},
      {named(control::pick), &windowEvents::chooseFiles},
  };
  if (const auto event = clicks.find(id); event != clicks.end()) fire(events_.*(event->second));
}

// The list tells of a changed selection, but not of one it takes back: a drop-down closed with Esc
// shows the item it had before again without a word. On every other notice (the list dropped,
// closed, cancelled, lost the focus) the mode is read again from what the list shows, once the
// list has finished with what it is doing.
void mainWindow::modeNotice(int code) {
  if (code == CBN_SELCHANGE) {
    fire(events_.modeChanged);
  } else {
    post([this] { fire(events_.modeChanged); });
  }
}

bool mainWindow::enterOnButton(const MSG& message) {
  if (message.message != WM_KEYDOWN || message.wParam != VK_RETURN) return false;
  const auto found = std::find_if(parts_.begin(), parts_.end(), [&](const auto& entry) {
    return entry.second.hwnd == message.hwnd && entry.second.kind == kind::button;
  });
  if (found == parts_.end()) return false;
  // One press of the key presses the button once: the focus may have moved on to a button that
  // the repeats of a held key must not press.
  constexpr LPARAM repeated = LPARAM{1} << 30;
  if ((message.lParam & repeated) == 0 && IsWindowEnabled(message.hwnd) != 0) {
    command(found->first, BN_CLICKED);
  }
  return true;
}

void mainWindow::dropped(HDROP drop) {
  std::vector<std::string> paths;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
    path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
    if (!path.empty()) paths.push_back(utf8(path));
  }
  DragFinish(drop);
  if (!paths.empty() && events_.filesDropped) events_.filesDropped(paths);
}

}  // namespace sail
