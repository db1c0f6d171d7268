// 帆影速递 for Windows: builds the window, picks the default save directory (the user's
// Downloads folder), shows the initial state and runs the message loop until the window closes.
// Closing the window ends any pairing first. The process exits with 0 on every path.
// windows.h comes before the other system headers, which build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include "app/desktop.h"
#include "app/system_environment.h"
#include "app/win32/dialogs.h"
#include "app/win32/main_window.h"
#include "app/win32/ui_thread.h"
#include "app/win32/win32_view.h"
#include "app/window_events.h"

namespace {

// The desktop's whole life, from a built window to the end of the message loop.
void run(sail::mainWindow& window) {
  // Declared so that the desktop, whose threads post to the view, goes first.
  sail::win32View view(window);
  sail::systemEnvironment machine;
  sail::desktop d(view, machine);
  (void)sail::startDesktop(d, sail::startIn(window));
  sail::runMessageLoop(window);
  window.setEvents({});
}

}  // namespace

int main() {
  const sail::uiThread ui;  // outlives the window
  auto window = sail::mainWindow::create(GetModuleHandleW(nullptr));
  if (window) {
    run(**window);
  } else {
    sail::showMessage(nullptr, "帆影速递", window.error().text(), sail::messageIcon::error,
                      sail::messageButtons::ok);
  }
  return 0;
}
