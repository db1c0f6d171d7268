/*
 * Starts the desktop with two callbacks that reach the window by reference, so the window must
 * outlive any use of them.
 */
#include "app/qt/wiring.h"

#include <QWindow>

#include "app/window_events.h"

namespace sail {

status build(mainWindow& window, desktop& d) {
  return startDesktop(d,
                      {.setEvents = [&window](windowEvents e) { window.setEvents(std::move(e)); },
                       .show = [&window]() -> status {
                         window.show();
                         // show() reports no failure itself; a missing native window afterwards is
                         // the sign of one.
                         if (window.windowHandle() == nullptr) return fail("无法创建主窗口。");
                         return {};
                       }});
}

}  // namespace sail
