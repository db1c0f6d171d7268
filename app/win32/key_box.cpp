// The key box: the edit subclassed for the Enter rule.
// windows.h comes before the other system headers, which build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <commctrl.h>

#include "app/win32/main_window.h"

namespace sail {

// Enter connects only while "连接" itself could be pressed.
void mainWindow::enterInKeyBox() {
  if (IsWindowEnabled(item(control::join)) != 0) fire(events_.connect);
}

LRESULT CALLBACK mainWindow::keyBoxProcedure(HWND edit, UINT message, WPARAM w, LPARAM l,
                                             UINT_PTR id, DWORD_PTR self) noexcept {
  switch (message) {
    case WM_GETDLGCODE: {
      // The dialog manager would turn Enter into the default button; the key box wants it.
      const auto* pending = reinterpret_cast<const MSG*>(l);
      LRESULT code = DefSubclassProc(edit, message, w, l);
      if (pending != nullptr && pending->message == WM_KEYDOWN && pending->wParam == VK_RETURN) {
        code |= DLGC_WANTALLKEYS;
      }
      return code;
    }
    case WM_KEYDOWN:
      if (w == VK_RETURN) {
        reinterpret_cast<mainWindow*>(self)->enterInKeyBox();
        return 0;
      }
      break;
    case WM_CHAR:
      if (w == L'\r') return 0;  // a single-line edit would only beep
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(edit, &mainWindow::keyBoxProcedure, id);
      break;
    default:
      break;
  }
  return DefSubclassProc(edit, message, w, l);
}

}  // namespace sail
