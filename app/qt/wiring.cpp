#include "app/qt/wiring.h"

#include <QWindow>

namespace sail {

void wire(mainWindow& window, desktop& d) {
  windowEvents events;
  events.modeChanged = [&d] { d.showMode(); };
  events.openSettings = [&d] { d.openSettings(); };
  events.host = [&d] { d.host(); };
  events.reset = [&d] { d.reset(); };
  events.connect = [&d] { d.connect(); };
  events.copyInvite = [&d] { d.copyInvite(); };
  events.chooseFolder = [&d] { d.chooseFolder(); };
  events.chooseFiles = [&d] { d.chooseFiles(); };
  events.filesDropped = [&d](const std::vector<std::string>& paths) { d.send(paths); };
  events.closing = [&d] { d.reset(); };
  window.setEvents(std::move(events));
}

status build(mainWindow& window, desktop& d) {
  wire(window, d);
  window.show();
  if (window.windowHandle() == nullptr) return fail("无法创建主窗口。");
  d.start();
  return {};
}

}  // namespace sail
