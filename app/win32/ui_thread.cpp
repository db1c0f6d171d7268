/*
 * Readies the thread for COM and the common controls, then pumps messages. Each one goes to the
 * button rule first, then to dialog navigation, and is dispatched only if neither takes it.
 */
#include "app/win32/ui_thread.h"

#include <commctrl.h>
#include <objbase.h>

namespace sail {

uiThread::uiThread()
    : apartment_(
          SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS |
                                                     ICC_BAR_CLASSES | ICC_TAB_CLASSES};
  InitCommonControlsEx(&controls);
}

uiThread::~uiThread() {
  // S_FALSE, for an apartment already entered, is a success as well and needs this matching call;
  // a failed entry must not be undone.
  if (apartment_) CoUninitialize();
}

void runMessageLoop(mainWindow& window) {
  MSG message;
  // GetMessageW gives 0 for WM_QUIT and -1 on failure; both end the loop.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (window.enterOnButton(message)) continue;
    // Tab between the controls as in a dialog.
    if (window.handle() != nullptr && IsDialogMessageW(window.handle(), &message) != 0) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace sail
